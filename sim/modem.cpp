/*
 * Simulates a Hayes-style command modem between the host on the pseudo-terminal and the instrument
 * network, and turns its command-line options into a ModemConfig. Host bytes go to receive() with
 * the current time, and every call appends to Output: toHost for the terminal, toNetwork for the
 * instruments. nextWake() gives the time by which tick() has to run so that a dial answer or an
 * escape's guard time completes without further input. In Command state, bytes collect into an AT
 * line that execute() runs command by command against profile_, the S-registers, the stored
 * numbers and the phone book. A dial goes to Dialing, and its answer leads to Data or back to
 * Command. In Data state, bytes pass to the network, except that escape characters are held back
 * until the guard time decides them.
 */
#include "modem.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdio>

namespace sim {

namespace {

// commandByte lets line_ grow to one character past this, so execute can see that the line
// overflowed and answer ERROR rather than run a cut-off line.
constexpr std::size_t kMaxLine = 255;  // characters of a command line, from its "AT"
constexpr std::size_t kMaxNumber = 40; // characters of a stored telephone number
// Line::number clamps at this, so v * 10 cannot overflow and every range check, all of them far
// lower, refuses the value: "S7=9999999" stops at 100000 and fails the 255 limit.
constexpr long kNumberCap = 100000;    // a longer number in a command is out of every range
// The characters an &Z stored number may contain; the line is already upper case and has no
// blanks.
constexpr char kDialChars[] = "0123456789*#,W@PT!;ABCD()-";
constexpr char kProductText[] = "ORLIX-SIM V.92 MODEM";

// S-register reads answer like this: 7 gives "007". Register values never exceed 255, so eight
// bytes hold the text.
std::string threeDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%03d", value);
    return text;
}

// The log shows a command's bytes as they came, other than control bytes.
std::string printable(const std::string& text) {
    // A byte outside 0x20..0x7E becomes a four-character escape, so a backspace shows as "\x08".
    // The closing carriage return never reaches here, because execute runs before it would be
    // appended.
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// Only spaces are dropped. Phone book keys pass through the same step, so the entry "555
// 1234=busy" matches "ATDT 555 1234".
std::string upperNoBlanks(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A switch set by 0 or 1 (onValue turns it on); a refused value changes nothing.
bool setFlag(bool* flag, long v, bool onValue) {
    // With onValue false the meaning flips: F0 turns data echo on and F1 turns it off. Negative
    // values cannot occur, because Line::number only reads digits.
    if (v > 1) return false;
    *flag = (v == 1) == onValue;
    return true;
}

// No lower bound is needed, because Line::number never yields a negative value.
bool setLevel(int* level, long v, long max) {
    if (v > max) return false;
    *level = static_cast<int>(v);
    return true;
}

// At most nine digits keeps std::stol within range. A speed of 0 is refused, so "connect:0" is a
// bad entry.
bool parseSpeed(const std::string& text, long* speed) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != text.npos)
        return false;
    *speed = std::stol(text);
    return *speed > 0;
}

} // namespace

// The answer is whatever follows the first '='. With no '=', the answer is empty and the entry
// fails. Plain "connect" keeps PhoneEntry's default speed, while "connect:28800" sets 28800. The
// number part may be empty, and a bare "ATD" then looks up that empty key.
bool parsePhoneEntry(const std::string& text, std::string* number, PhoneEntry* entry,
                     std::string* error) {
    auto eq = text.find('=');
    std::string answer = eq == text.npos ? "" : text.substr(eq + 1);
    static const std::map<std::string, DialAnswer> kWords = {
        {"connect", DialAnswer::Connect},
        {"busy", DialAnswer::Busy},
        {"no-carrier", DialAnswer::NoCarrier},
        {"no-dial-tone", DialAnswer::NoDialTone},
        {"silent", DialAnswer::Silent}};
    *entry = PhoneEntry{};
    auto word = kWords.find(answer);
    if (word != kWords.end()) {
        entry->answer = word->second;
    } else if (answer.rfind("connect:", 0) == 0 && parseSpeed(answer.substr(8), &entry->speed)) {
        entry->answer = DialAnswer::Connect;
    } else {
        *error = "bad --phone " + text +
                 " (NUMBER=ANSWER, ANSWER connect:SPEED, connect, busy, no-carrier, "
                 "no-dial-tone or silent)";
        return false;
    }
    *number = upperNoBlanks(text.substr(0, eq));
    return true;
}

// needs(modem) makes CLI11 reject each of these options at parse time unless --modem is also
// given.
void AddModemOptions(CLI::App& app, ModemOptions& o) {
    auto* modem = app.add_flag("--modem", o.enabled,
                               "Put a Hayes modem in front of the network on the "
                               "pseudo-terminal; it starts in command mode");
    app.add_option("--phone", o.phones,
                   "NUMBER=ANSWER, an entry of the modem's phone book; ANSWER is connect:SPEED, "
                   "connect, busy, no-carrier, no-dial-tone or silent; repeatable")
        ->needs(modem);
    app.add_option("--answer-delay-ms", o.answerDelayMs,
                   "Milliseconds before the modem answers CONNECT, BUSY or NO DIAL TONE")
        ->check(CLI::Range(0, 600000))
        ->needs(modem);
    app.add_option("--guard-ms", o.guardMs,
                   "Silence in milliseconds after the escape characters (default: register "
                   "S12, in fiftieths of a second)")
        ->check(CLI::Range(0, 600000))
        ->needs(modem);
    app.add_flag("--guard-before", o.guardBefore,
                 "The escape characters count only after the guard time's silence as well, as "
                 "V.250 has it; without it, silence after them is enough")
        ->needs(modem);
}

// When the modem is off, *modem stays empty and this succeeds. Duplicates are judged after
// upper-casing and blank removal, so "555 1234" and "5551234" clash. A negative guard time becomes
// -1, which makes guardTime() fall back to S12.
bool configureModem(const ModemOptions& o, bool pty, std::optional<ModemConfig>* modem,
                    std::string* error) {
    if (!o.enabled) return true;
    if (!pty) {
        *error = "--modem needs --pty";
        return false;
    }
    ModemConfig config;
    for (const auto& text : o.phones) {
        std::string number;
        PhoneEntry entry;
        if (!parsePhoneEntry(text, &number, &entry, error)) return false;
        if (!config.phoneBook.emplace(number, entry).second) {
            *error = "two --phone entries for the number '" + number + "'";
            return false;
        }
    }
    config.answerDelay = o.answerDelayMs / 1000.0;
    config.guardTime = o.guardMs < 0 ? -1 : o.guardMs / 1000.0;
    config.guardBefore = o.guardBefore;
    *modem = std::move(config);
    return true;
}

// The commands after "AT", without blanks, in upper case, taken one by one.
struct Modem::Line {
    // The line after its "AT", upper case and without blanks; at is the read position in it.
    std::string body;
    std::size_t at = 0;
    bool stop = false;     // D, O and Z end the line
    bool answered = false; // D and O give their own result instead of OK

    bool more() const { return at < body.size(); }
    char next() { return body[at++]; }
    bool take(char c) {
        if (!more() || body[at] != c) return false;
        ++at;
        return true;
    }
    // A decimal number; none is 0, as modems take it.
    long number() {
        long v = 0;
        while (more() && std::isdigit(static_cast<unsigned char>(body[at])))
            v = std::min(kNumberCap, v * 10 + (next() - '0'));
        return v;
    }
    // Used by D and &Z=, whose arguments take the rest of the line, including any later letters.
    std::string rest() {
        std::string r = body.substr(at);
        at = body.size();
        return r;
    }
};

Modem::Modem(ModemConfig config, Log log) : config_(std::move(config)), log_(std::move(log)) {}

void Modem::note(const std::string& text) {
    if (log_) log_(text);
}

// S12 counts fiftieths of a second, so S12 = 50 gives a one-second guard.
double Modem::guardTime() const {
    return config_.guardTime >= 0 ? config_.guardTime : profile_.s.at(12) / 50.0;
}

// Infinity means nothing is due. An escape count of 4 has already been passed on as data, so it
// needs no wake.
double Modem::nextWake() const {
    if (state_ == State::Dialing) return dialDue_;
    if (state_ == State::Data && escapeCount_ > 0 && escapeCount_ <= 3)
        return escapeAt_ + guardTime();
    return std::numeric_limits<double>::infinity();
}

// tick runs first, so a dial answer or escape that fell due before these bytes is settled before
// they are judged. quietSince is the time of the byte before this one, whatever the mode; the
// guard-before check in dataByte reads it.
void Modem::receive(std::string_view bytes, double now, Output* out) {
    tick(now, out);
    for (char b : bytes) {
        // A character from the host ends a dial; it then starts the next command line.
        if (state_ == State::Dialing) {
            // After NO CARRIER the interrupting byte is handled as a command byte, so an "A" can
            // start the next line.
            dialDue_ = std::numeric_limits<double>::infinity();
            state_ = State::Command;
            result(Result::NoCarrier, out);
            hangUp();
        }
        double quietSince = lastByteAt_;
        lastByteAt_ = now;
        if (state_ == State::Data)
            dataByte(b, now, quietSince, out);
        else
            commandByte(b, now, out);
    }
}

// One or two escape characters followed by the guard time are sent on as data. Three enter command
// mode with OK, but connected_ stays set, so ATO can return to data mode.
void Modem::tick(double now, Output* out) {
    if (state_ == State::Dialing && now >= dialDue_) answerDial(out);
    if (state_ != State::Data || escapeCount_ == 0 || escapeCount_ > 3) return;
    if (now < escapeAt_ + guardTime()) return;
    if (escapeCount_ < 3) return releaseEscape(out);
    escapeCount_ = 0;
    state_ = State::Command;
    note("MODEM command mode");
    result(Result::Ok, out);
}

// A line feed right after a carriage return is neither echoed nor scanned. Any other byte is
// echoed, even outside a line. "AT" must share one case: "At" and "aT" do not start a line, and a
// second A restarts the scan. Backspace never removes the "AT".
void Modem::commandByte(char b, double now, Output* out) {
    bool lineFeedAfterReturn = b == '\n' && lastByte_ == '\r';
    lastByte_ = b;
    if (lineFeedAfterReturn) return;
    if (profile_.echo) out->toHost += b;
    switch (scan_) {
    case Scan::Idle:
        if (b == 'A' || b == 'a') {
            scan_ = Scan::GotA;
            line_.assign(1, b);
        }
        return;
    case Scan::GotA:
        if ((b == 'T' && line_[0] == 'A') || (b == 't' && line_[0] == 'a')) {
            scan_ = Scan::InLine;
            line_ += b;
        } else if (b == 'A' || b == 'a') {
            line_.assign(1, b);
        } else {
            scan_ = Scan::Idle;
        }
        return;
    case Scan::InLine:
        if (b == '\r') {
            scan_ = Scan::Idle;
            execute(line_, now, out);
        } else if (b == '\b') {
            if (line_.size() > 2) line_.pop_back();
        } else if (line_.size() <= kMaxLine) {
            line_ += b;
        }
        return;
    }
}

// Escape characters are held back while at most three came in a row: three followed by
// the guard time's silence are the escape, anything else passes them on as data. With
// guardBefore the first of them starts an escape only after the guard time's silence.
void Modem::dataByte(char b, double now, double quietSince, Output* out) {
    // The escape character is S2; a value above 127 turns escape detection off. Once one escape
    // character is held, later ones skip the guard-before silence. Example: "+++" then silence
    // goes to command mode, while "++++" sends all four. After that, escape characters pass
    // straight through until a guard time's gap resets the count.
    if (profile_.dataEcho) out->toHost += b;
    int escape = profile_.s.at(2);
    bool quietBefore = !config_.guardBefore || escapeCount_ > 0 || now >= quietSince + guardTime();
    if (escape > 127 || static_cast<unsigned char>(b) != escape || !quietBefore) {
        releaseEscape(out);
        out->toNetwork += b;
        return;
    }
    if (escapeCount_ > 3 && now >= escapeAt_ + guardTime()) escapeCount_ = 0;
    escapeAt_ = now;
    if (escapeCount_ < 3) {
        ++escapeCount_;
        return;
    }
    if (escapeCount_ == 3) {
        out->toNetwork.append(3, b);
        escapeCount_ = 4;
    }
    out->toNetwork += b;
}

// A count of 4 means the characters were already sent, so only 1 to 3 are emitted here.
void Modem::releaseEscape(Output* out) {
    if (escapeCount_ <= 3)
        out->toNetwork.append(static_cast<std::size_t>(escapeCount_),
                              static_cast<char>(profile_.s.at(2)));
    escapeCount_ = 0;
}

// A command line: every command in turn; the first one that fails ends the line with
// ERROR (the ones before it stay done), as modems do.
void Modem::execute(const std::string& line, double now, Output* out) {
    // A line over the limit gets ERROR without any of its commands running. A bare "AT" answers
    // OK. After D, O or Z the remaining commands are skipped, so in "ATZE0" the E0 never runs.
    note("AT> " + printable(line));
    if (line.size() > kMaxLine) return result(Result::Error, out);
    Line l;
    l.body = upperNoBlanks(line.substr(2));
    while (l.more() && !l.stop)
        if (!step(l, now, out)) return result(Result::Error, out);
    if (!l.answered) result(Result::Ok, out);
}

bool Modem::step(Line& l, double now, Output* out) {
    // D is refused while connected. Its result arrives later through answerDial, so OK is
    // suppressed. Every other letter first reads its number, and an unknown letter fails the line.
    char c = l.next();
    if (c == '&') return ampersand(l, out);
    if (c == 'S') return sRegister(l, out);
    if (c != 'D') return basic(c, l.number(), l, out);
    if (connected_) return false;
    l.stop = l.answered = true;
    dial(l.rest(), now);
    return true;
}

bool Modem::basic(char letter, long v, Line& l, Output* out) {
    switch (letter) {
    case 'E':
        return setFlag(&profile_.echo, v, true);
    case 'F':
        return setFlag(&profile_.dataEcho, v, false);
    case 'Q':
        return setFlag(&profile_.quiet, v, true);
    case 'V':
        return setFlag(&profile_.verbose, v, true);
    case 'X':
        return setLevel(&profile_.resultSet, v, 4);
    case 'Y':
        return setLevel(&profile_.startConfig, v, 4);
    case 'Z':
        return reset(v, l);
    case 'H':
        return hook(v);
    case 'I':
        return identify(v, out);
    case 'O':
        return online(v, l, out);
    default:
        return false;
    }
}

// Z0 and Z1 recall the profiles AT&W stored, the others the factory settings.
bool Modem::reset(long v, Line& l) {
    // Z2 to Z5 load the factory Profile{}. A call or off-hook state is hung up first.
    if (v > 5) return false;
    if (connected_ || offHook_) hangUp();
    profile_ = v <= 1 ? stored_[static_cast<std::size_t>(v)] : Profile{};
    l.stop = true;
    return true;
}

bool Modem::hook(long v) {
    // H with no number is H0 and hangs up even when idle. H1 only marks the line off hook.
    if (v > 1) return false;
    if (v == 0) {
        hangUp();
    } else {
        offHook_ = true;
        note("MODEM off hook");
    }
    return true;
}

bool Modem::identify(long v, Output* out) {
    // I1 to I9, other than I3, are accepted and print nothing before the OK.
    if (v > 9) return false;
    if (v == 0) info("56000", out);
    if (v == 3) info(kProductText, out);
    return true;
}

bool Modem::online(long v, Line& l, Output* out) {
    // Allowed only while a connection is held, that is after an escape. The CONNECT repeats the
    // speed of the call.
    if (v > 1 || !connected_) return false;
    l.stop = l.answered = true;
    state_ = State::Data;
    escapeCount_ = 0;
    note("MODEM data mode");
    result(Result::Connect, out, speed_);
    return true;
}

bool Modem::ampersand(Line& l, Output* out) {
    // An ampersand command is a letter and then a number. &W0 and &W1 fill the profiles that Z0
    // and Z1 recall. &Z0 to &Z3 read with '?' or write with '=' the stored numbers; any other
    // suffix fails.
    if (!l.more()) return false;
    char c = l.next();
    long v = l.number();
    switch (c) {
    case 'B':
        return setLevel(&profile_.speedMode, v, 2);
    case 'N':
        return setLevel(&profile_.minSpeed, v, 38);
    case 'U':
        return setLevel(&profile_.maxSpeed, v, 38);
    case 'W':
        if (v > 1) return false;
        stored_[static_cast<std::size_t>(v)] = profile_;
        return true;
    case 'T':
        return v <= 8 && v != 2; // the tests themselves are not run
    case 'Z':
        if (v > 3) return false;
        if (l.take('?')) {
            info(numbers_[static_cast<std::size_t>(v)], out);
            return true;
        }
        return l.take('=') && storeNumber(static_cast<int>(v), l.rest());
    default:
        return false;
    }
}

bool Modem::storeNumber(int slot, const std::string& number) {
    // An empty number is accepted and clears the slot. The caller has already limited the slot to
    // 0..3.
    if (number.size() > kMaxNumber || number.find_first_not_of(kDialChars) != number.npos)
        return false;
    numbers_[static_cast<std::size_t>(slot)] = number;
    return true;
}

// "Sn?" reads register n (three digits), "Sn=v" writes it.
bool Modem::sRegister(Line& l, Output* out) {
    // Only registers that exist as keys in profile_.s can be used, and a bare "S" means S0. "S7="
    // writes 0, and a write over 255 fails the line.
    auto reg = profile_.s.find(static_cast<int>(l.number()));
    if (reg == profile_.s.end()) return false;
    if (l.take('?')) {
        info(threeDigits(reg->second), out);
        return true;
    }
    if (!l.take('=')) return false;
    long v = l.number();
    if (v > 255) return false;
    reg->second = static_cast<int>(v);
    return true;
}

void Modem::dial(const std::string& dialString, double now) {
    // A leading T or P is dropped before the lookup, and a number missing from the book gets
    // PhoneEntry's default answer. The outcome is decided here but delivered by answerDial at
    // dialDue_.
    std::string number = dialString;
    if (!number.empty() && (number[0] == 'T' || number[0] == 'P')) number.erase(0, 1);
    auto found = config_.phoneBook.find(number);
    PhoneEntry entry = found == config_.phoneBook.end() ? PhoneEntry{} : found->second;
    state_ = State::Dialing;
    offHook_ = true;
    note(number.empty() ? "MODEM dialing" : "MODEM dialing " + number);
    double after = 0;
    dialResult_ = answerTo(entry.answer, &after);
    dialSpeed_ = entry.speed;
    dialDue_ = now + after;
}

// The answer a number gets, as the result-code set X lets the modem tell it: without busy
// or dial-tone detection it waits for a carrier that does not come, S7 seconds.
Modem::Result Modem::answerTo(DialAnswer answer, double* after) const {
    // Example, with S7 holding 50: a connect entry and a 2 s answer delay give CONNECT after 2 s,
    // while a 60 s delay gives NO CARRIER after 50 s. A silent entry never answers on its own;
    // only a host byte ends it, in receive.
    int x = profile_.resultSet;
    double s7 = profile_.s.at(7);
    *after = config_.answerDelay;
    switch (answer) {
    case DialAnswer::Connect:
        if (*after <= s7) return Result::Connect;
        break;
    case DialAnswer::Busy:
        if (x == 3 || x == 4) return Result::Busy;
        break;
    case DialAnswer::NoDialTone:
        if (x == 2 || x == 4) return Result::NoDialTone;
        break;
    case DialAnswer::NoCarrier:
        break;
    case DialAnswer::Silent:
        *after = std::numeric_limits<double>::infinity();
        return Result::NoCarrier;
    }
    *after = s7;
    return Result::NoCarrier;
}

void Modem::answerDial(Output* out) {
    // A failed call goes back to command mode and hangs up. A connect keeps the phone book speed
    // for a later ATO.
    dialDue_ = std::numeric_limits<double>::infinity();
    if (dialResult_ != Result::Connect) {
        state_ = State::Command;
        result(dialResult_, out);
        hangUp();
        return;
    }
    state_ = State::Data;
    connected_ = true;
    speed_ = dialSpeed_;
    escapeCount_ = 0;
    result(Result::Connect, out, speed_);
    note(speed_ > 0 ? "MODEM connected " + std::to_string(speed_) : "MODEM connected");
}

void Modem::hangUp() {
    // state_ is left alone; each caller sets it before hanging up.
    connected_ = false;
    offHook_ = false;
    escapeCount_ = 0;
    note("MODEM hung up");
}

void Modem::info(const std::string& text, Output* out) {
    // Verbose wraps the text in CRLF on both sides, and numeric mode only ends it. Unlike result
    // codes, info text is sent even in quiet mode.
    out->toHost += profile_.verbose ? "\r\n" + text + "\r\n" : text + "\r\n";
    note("AT< " + text);
}

void Modem::result(Result r, Output* out, long speed) {
    // Quiet mode suppresses the text and the log note, but the state change that goes with it
    // still happens.
    if (profile_.quiet) return;
    struct Form {
        const char* word;
        int code;
    };
    static const std::map<Result, Form> kForms = {{Result::Ok, {"OK", 0}},
                                                  {Result::Connect, {"CONNECT", 1}},
                                                  {Result::NoCarrier, {"NO CARRIER", 3}},
                                                  {Result::Error, {"ERROR", 4}},
                                                  {Result::NoDialTone, {"NO DIAL TONE", 6}},
                                                  {Result::Busy, {"BUSY", 7}}};
    const Form& form = kForms.at(r);
    std::string text;
    if (profile_.verbose) {
        text = form.word;
        // Example: verbose mode, X4 and speed 28800 give "\r\nCONNECT 28800\r\n", while numeric
        // mode gives "1\r".
        if (r == Result::Connect && speed > 0 && profile_.resultSet >= 1)
            text += " " + std::to_string(speed);
        out->toHost += "\r\n" + text + "\r\n";
    } else {
        text = std::to_string(form.code);
        out->toHost += text + "\r";
    }
    note("AT< " + text);
}

} // namespace sim
