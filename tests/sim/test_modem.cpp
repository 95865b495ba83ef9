// The simulated Hayes modem: its state machine fed bytes and a clock, then orlix-sim --modem
// spoken to over its pseudo-terminal.

#include "sim/modem.h"
#include "support/sim_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Seconds a read or a log wait on the real process may take.
constexpr double kWait = 5.0;

// The modem with a clock of its own and everything it passed on.
struct Rig {
    // The log callback captures this. log is declared before modem and so is built first, and the
    // callback must not outlive the Rig.
    explicit Rig(sim::ModemConfig config = {})
        : modem(std::move(config), [this](const std::string& line) { log.push_back(line); }) {}

    // Feeds host bytes at the current clock. Bytes meant for the network pile up in network across
    // calls, while only this call's host-bound output is returned.
    std::string send(const std::string& bytes) {
        sim::Modem::Output out;
        modem.receive(bytes, clock, &out);
        network += out.toNetwork;
        return out.toHost;
    }
    // advance moves the clock relative to now, and at sets it absolutely; both then let the modem
    // fire timers due by then. For example, a clock of 100.0 after advance(0.3) ticks at 100.3.
    std::string advance(double seconds) { return at(clock + seconds); }
    std::string at(double time) {
        clock = time;
        sim::Modem::Output out;
        modem.tick(clock, &out);
        network += out.toNetwork;
        return out.toHost;
    }
    bool logged(const std::string& line) const {
        return std::find(log.begin(), log.end(), line) != log.end();
    }

    double clock = 100.0;
    std::string network;
    std::vector<std::string> log;
    sim::Modem modem;
};

// Builds a phone book from entry texts. An entry that fails to parse fails the test but is still
// stored, and a repeated number keeps its last entry.
sim::ModemConfig book(std::initializer_list<const char*> entries) {
    sim::ModemConfig config;
    for (const char* text : entries) {
        std::string number, error;
        sim::PhoneEntry entry;
        EXPECT_TRUE(sim::parsePhoneEntry(text, &number, &entry, &error)) << error;
        config.phoneBook[number] = entry;
    }
    return config;
}

// Verbose result codes are framed by CR LF on both sides.
const std::string kOk = "\r\nOK\r\n";
const std::string kError = "\r\nERROR\r\n";

std::string verbose(const std::string& text) {
    return "\r\n" + text + "\r\n";
}

// One command line after others, with echo off: the reply to the last line.
struct LineCase {
    const char* name;
    // Lines sent first, each with its own CR; their replies are dropped.
    std::vector<std::string> before;
    std::string line;
    std::string reply;
};

// Lets gtest print a case by its name instead of its contents.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class ModemCommand : public testing::TestWithParam<LineCase> {};

TEST_P(ModemCommand, AnswersAsAHayesModem) {
    const LineCase& c = GetParam();
    Rig rig;
    // Echo goes off first, so the compared reply holds no echo of the line.
    rig.send("ATE0\r");
    for (const auto& line : c.before)
        rig.send(line + "\r");
    EXPECT_EQ(rig.send(c.line + "\r"), c.reply);
}

// Register defaults read back as three digits, e.g. S7 as 050. An error keeps what came before it
// on the line, so ATS7=010 holds though J fails. Backspace removes the J, so ATJ\bQ0 runs as ATQ0.
// With V0, results become digits ended by CR: 0 for OK and 4 for ERROR. Q1 silences result codes
// but not information text.
const LineCase kLines[] = {
    {"BareAt", {}, "AT", kOk},
    {"LowerCase", {}, "ats7?", verbose("050") + kOk},
    {"Blanks", {}, "AT S7 ?", verbose("050") + kOk},
    {"RegisterS0", {}, "ATS0?", verbose("000") + kOk},
    {"RegisterS2", {}, "ATS2?", verbose("043") + kOk},
    {"RegisterS8", {}, "ATS8?", verbose("002") + kOk},
    {"RegisterS10", {}, "ATS10?", verbose("014") + kOk},
    {"RegisterS12", {}, "ATS12?", verbose("050") + kOk},
    {"WriteThenReadOnOneLine", {}, "ATS7=045S7?", verbose("045") + kOk},
    {"RegisterValue255", {}, "ATS10=255S10?", verbose("255") + kOk},
    {"RegisterValue256", {}, "ATS10=256", kError},
    {"RegisterNotKept", {}, "ATS99?", kError},
    {"RegisterWithoutQuestion", {}, "ATS7", kError},
    {"ProductText", {}, "ATI3", verbose("ORLIX-SIM V.92 MODEM") + kOk},
    {"UnknownCommand", {}, "ATJ", kError},
    {"AmpersandAlone", {}, "AT&", kError},
    {"CommandsBeforeAnErrorStay", {"ATS7=010J"}, "ATS7?", verbose("010") + kOk},
    {"GarbageBeforeAt", {}, "xyAT", kOk},
    {"Backspace", {}, "ATJ\bQ0", kOk},
    {"LineTooLong", {}, "AT" + std::string(260, 'E'), kError},
    {"StoreAndReadNumber", {"AT&Z1=555 1234"}, "AT&Z1?", verbose("5551234") + kOk},
    {"NumberOfFortyDigits", {}, "AT&Z0=" + std::string(40, '9'), kOk},
    {"NumberOfFortyOneDigits", {}, "AT&Z0=" + std::string(41, '9'), kError},
    {"NumberDialCharacters", {}, "AT&Z3=T0,W*#@P123", kOk},
    {"NumberWithALetter", {}, "AT&Z0=12X", kError},
    {"EmptySlot", {}, "AT&Z2?", verbose("") + kOk},
    {"SlotFour", {}, "AT&Z4?", kError},
    {"NumericResults", {"ATV0"}, "ATS7?", "050\r\n0\r"},
    {"NumericError", {"ATV0"}, "ATJ", "4\r"},
    {"VerboseAgain", {"ATV0"}, "ATV1", kOk},
    {"QuietOk", {}, "ATQ1", ""},
    {"QuietKeepsInformation", {"ATQ1"}, "ATS7?", verbose("050")},
    {"QuietError", {"ATQ1"}, "ATJ", ""},
    {"ZRecallsStoredProfile", {"ATS7=030&W0", "ATS7=040", "ATZ0"}, "ATS7?", verbose("030") + kOk},
    {"ZKeepsNumbers", {"AT&Z0=42", "ATZ", "ATE0"}, "AT&Z0?", verbose("42") + kOk},
    {"FactoryResetEchoesAgain", {"ATS7=030", "ATZ3"}, "ATS7?", "ATS7?\r" + verbose("050") + kOk},
    {"OnlineWithoutConnection", {}, "ATO", kError},
};

// The name doubles as the gtest test name, so names must stay unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Lines, ModemCommand, testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.name); });

// Every value command: the highest value taken, the next one refused.
TEST(ModemRanges, HighestValueTakenNextRefused) {
    struct Range {
        const char* command;
        int highest;
    } ranges[] = {{"E", 1},     {"F", 1},     {"Q", 1},     {"V", 1},     {"X", 4},
                  {"Y", 4},     {"&B", 2},    {"&N", 38},   {"&U", 38},   {"&W", 1},
                  {"&T", 8},    {"H", 1},     {"I", 9},     {"Z", 5},     {"S0=", 255},
                  {"S7=", 255}, {"S8=", 255}, {"S2=", 255}, {"S12=", 255}};
    // Each command runs on a fresh Rig. For example, &N's highest value is 38, so AT&N38 must end
    // in OK and AT&N39 must give ERROR.
    for (const auto& r : ranges) {
        Rig rig;
        // Echo, quiet and verbose are reset before each send, because E, Q, V and Z change how the
        // reply looks.
        rig.send("ATE0Q0V1\r");
        std::string highest = "AT" + std::string(r.command) + std::to_string(r.highest) + "\r";
        std::string next = "AT" + std::string(r.command) + std::to_string(r.highest + 1) + "\r";
        // E1 turns echo on and Z5 restores it; what matters is how the line ends.
        std::string reply = rig.send(highest);
        if (std::string(r.command) == "Q")
            EXPECT_EQ(reply, "") << "Q1: no result codes";
        else
            EXPECT_TRUE(reply.ends_with(kOk)) << highest << " gave " << reply;
        rig.send("ATE0Q0V1\r");
        EXPECT_EQ(rig.send(next), kError) << next;
    }
    Rig rig;
    rig.send("ATE0\r");
    // &T has gaps: 2 is refused though it lies below the highest value 8, while 0 is taken.
    EXPECT_EQ(rig.send("AT&T2\r"), kError);
    EXPECT_EQ(rig.send("AT&T0\r"), kOk);
}

TEST(ModemEcho, EchoesTheLineAsReceivedBeforeTheReply) {
    Rig rig;
    // Echo is on by default, so the line comes back with its CR before the information text and
    // OK.
    EXPECT_EQ(rig.send("ATS7?\r"), "ATS7?\r\r\n050\r\n\r\nOK\r\n");
    // A LF after the CR is dropped: no echo, no second line.
    EXPECT_EQ(rig.send("AT\r\n"), "AT\r" + kOk);
    // A line may come in pieces.
    EXPECT_EQ(rig.send("AT"), "AT");
    EXPECT_EQ(rig.send("E0\r"), "E0\r" + kOk);
    // Echo is now off, so only the result comes back.
    EXPECT_EQ(rig.send("AT\r"), kOk);
    EXPECT_EQ(rig.send("hello\r"), "") << "a line without AT is no command";
}

TEST(ModemLog, RecordsCommandsRepliesAndModes) {
    // The log records host lines as "AT>", replies as "AT<" and mode changes as "MODEM"; the
    // escape's OK is logged after the mode change.
    Rig rig(book({"5551234=connect:33600"}));
    rig.send("ATS7?\r");
    rig.send("ATDT5551234\r");
    // The connect arrives at 0.3 s; later, 1.0 s of silence after +++ completes the default guard
    // time.
    rig.advance(0.3);
    rig.send("+++");
    rig.advance(1.0);
    rig.send("ATH0\r");
    const std::vector<std::string> expected = {"AT> ATS7?",
                                               "AT< 050",
                                               "AT< OK",
                                               "AT> ATDT5551234",
                                               "MODEM dialing 5551234",
                                               "AT< CONNECT 33600",
                                               "MODEM connected 33600",
                                               "MODEM command mode",
                                               "AT< OK",
                                               "AT> ATH0",
                                               "MODEM hung up",
                                               "AT< OK"};
    EXPECT_EQ(rig.log, expected);
}

// A dial's answer: after how long, and in which words, as the result-code set tells it.
struct DialCase {
    const char* name;
    const char* x;     // the result-code set command
    const char* entry; // the phone book's entry for 123
    std::string answer;
    double seconds; // after the dial command
};

void PrintTo(const DialCase& c, std::ostream* os) {
    *os << c.name;
}

class ModemDial : public testing::TestWithParam<DialCase> {};

TEST_P(ModemDial, AnswersAfterItsTime) {
    const DialCase& c = GetParam();
    Rig rig(book({c.entry}));
    // S7=5 sets how long to wait for a carrier, so undetected failures answer 5 s after the dial
    // command.
    rig.send(std::string("ATE0S7=5") + c.x + "\r");
    EXPECT_EQ(rig.send("ATDT123\r"), "");
    double due = rig.clock + c.seconds;
    // The modem's next timer must fall exactly on the due time, and nothing may show 10 ms
    // earlier.
    EXPECT_EQ(rig.modem.nextWake(), due);
    EXPECT_EQ(rig.at(due - 0.01), "");
    EXPECT_EQ(rig.at(due), verbose(c.answer));
    // Only a CONNECT answer leaves the modem in data mode.
    EXPECT_EQ(rig.modem.dataMode(), c.answer.starts_with("CONNECT"));
}

// X0 drops the speed from CONNECT. X1 keeps the speed but detects neither busy nor a missing dial
// tone. X2 detects only the missing dial tone, and X3 only busy. Each undetected case, like a
// number not in the book, waits out S7 and ends in NO CARRIER.
const DialCase kDials[] = {
    {"ConnectWithSpeed", "X4", "123=connect:33600", "CONNECT 33600", 0.3},
    {"ConnectWithoutSpeed", "X4", "123=connect", "CONNECT", 0.3},
    {"Busy", "X4", "123=busy", "BUSY", 0.3},
    {"NoDialTone", "X4", "123=no-dial-tone", "NO DIAL TONE", 0.3},
    {"NoCarrierAfterS7", "X4", "123=no-carrier", "NO CARRIER", 5},
    {"NumberNotInTheBook", "X4", "124=connect:33600", "NO CARRIER", 5},
    {"X0ConnectWithoutSpeed", "X0", "123=connect:33600", "CONNECT", 0.3},
    {"X1ConnectWithSpeed", "X1", "123=connect:33600", "CONNECT 33600", 0.3},
    {"X1BusyNotDetected", "X1", "123=busy", "NO CARRIER", 5},
    {"X1BlindDial", "X1", "123=no-dial-tone", "NO CARRIER", 5},
    {"X2NoDialTone", "X2", "123=no-dial-tone", "NO DIAL TONE", 0.3},
    {"X2BusyNotDetected", "X2", "123=busy", "NO CARRIER", 5},
    {"X3Busy", "X3", "123=busy", "BUSY", 0.3},
    {"X3BlindDial", "X3", "123=no-dial-tone", "NO CARRIER", 5},
};

INSTANTIATE_TEST_SUITE_P(Answers, ModemDial, testing::ValuesIn(kDials),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModemDial, TakesToneOrPulseAndAnEmptyNumber) {
    // The entry with an empty number answers a dial with no digits, ATDT.
    Rig rig(book({"123=connect:9600", "=connect:2400"}));
    rig.send("ATE0\r");
    for (const char* dial : {"ATDT123\r", "ATDP123\r", "atd123\r", "ATDT\r"}) {
        rig.send(dial);
        std::string speed = std::string(dial) == "ATDT\r" ? "2400" : "9600";
        EXPECT_EQ(rig.advance(0.3), verbose("CONNECT " + speed)) << dial;
        // Each dial is followed by escape and hang-up, because a dial is refused while connected.
        rig.send("+++");
        EXPECT_EQ(rig.advance(1.0), kOk);
        EXPECT_EQ(rig.send("ATH0\r"), kOk);
    }
}

TEST(ModemDial, EchoesTheDialCommand) {
    Rig rig(book({"123=connect:33600"}));
    EXPECT_EQ(rig.send("ATDT123\r"), "ATDT123\r");
    EXPECT_EQ(rig.advance(0.3), verbose("CONNECT 33600"));
}

TEST(ModemDial, ConnectLaterThanS7IsNoCarrier) {
    sim::ModemConfig config = book({"123=connect:33600"});
    // The connection would come after 3 s, but S7 gives up after 2, so NO CARRIER wins at 2 s.
    config.answerDelay = 3;
    Rig rig(config);
    rig.send("ATE0S7=2\r");
    rig.send("ATDT123\r");
    EXPECT_EQ(rig.advance(2), verbose("NO CARRIER"));
}

TEST(ModemDial, AByteFromTheHostAbortsTheDialAndStartsTheNextLine) {
    Rig rig(book({"123=connect:33600", "555=silent"}));
    rig.send("ATE0\r");
    rig.send("ATDT123\r");
    // Any byte during a dial ends it at once with NO CARRIER, and that byte starts the next
    // command line.
    EXPECT_EQ(rig.send("x"), verbose("NO CARRIER"));
    EXPECT_EQ(rig.advance(10), "") << "no CONNECT after the abort";
    EXPECT_FALSE(rig.modem.dataMode());

    rig.send("ATDT555\r");
    // A silent number arms no timer, so nextWake is infinite and only a hang-up ends the dial.
    EXPECT_EQ(rig.modem.nextWake(), INFINITY);
    EXPECT_EQ(rig.advance(1000), "") << "a silent number never answers";
    // Hanging up a dial in progress reports NO CARRIER before the OK for ATH0, and ATH0 is still
    // logged as a command.
    EXPECT_EQ(rig.send("ATH0\r"), verbose("NO CARRIER") + kOk);
    EXPECT_TRUE(rig.logged("AT> ATH0"));
}

TEST(ModemDial, RefusedWhileConnected) {
    Rig rig(book({"123=connect:33600"}));
    rig.send("ATE0\r");
    rig.send("ATDT123\r");
    rig.advance(0.3);
    rig.send("+++");
    rig.advance(1);
    // After the escape the connection still stands in command mode, so a new dial is refused.
    EXPECT_EQ(rig.send("ATDT123\r"), kError);
}

// Connected to 123 (33600) with echo off, guard time 1 s.
struct Connected : testing::Test {
    // Each test starts connected; a failed assertion here stops the test before its body runs.
    void SetUp() override {
        rig.send("ATE0\r");
        rig.send("ATDT123\r");
        ASSERT_EQ(rig.advance(0.3), verbose("CONNECT 33600"));
    }
    // Built before SetUp runs, with 123 answering at 33600.
    Rig rig{book({"123=connect:33600"})};
};

TEST_F(Connected, PassesDataAndHoldsTheEscape) {
    // The literal is split after \x00 so the digits that follow are not read as more hex digits of
    // that escape; the explicit length 14 keeps the embedded NUL.
    std::string frame("\xFF\xFF\x00"
                      "28710103"
                      "07\x01",
                      14);
    EXPECT_EQ(rig.send(frame), "");
    EXPECT_EQ(rig.network, frame);
    rig.network.clear();
    EXPECT_EQ(rig.send("+++"), "");
    EXPECT_EQ(rig.network, "") << "the escape is held back";
    double due = rig.clock + 1.0;
    // The held escape waits exactly one guard time. At the due time it turns into OK and command
    // mode, and the held +++ is never sent.
    EXPECT_EQ(rig.modem.nextWake(), due);
    EXPECT_EQ(rig.at(due - 0.01), "");
    EXPECT_EQ(rig.at(due), kOk);
    EXPECT_FALSE(rig.modem.dataMode());
    EXPECT_EQ(rig.network, "");
    EXPECT_EQ(rig.send("ATS7?\r"), verbose("050") + kOk);
}

TEST_F(Connected, OnlyThreeEscapesThenSilenceAreTheEscape) {
    struct Case {
        const char* bytes;
        const char* passed; // to the network once the guard time is over
    } cases[] = {
        {"+", "+"}, {"++", "++"}, {"++++", "++++"}, {"+++x", "+++x"}, {"a+b++c", "a+b++c"}};
    // Runs of one, two or four, and three followed by data, are not escapes: after the guard time
    // every byte reaches the network and data mode stays.
    for (const auto& c : cases) {
        rig.network.clear();
        EXPECT_EQ(rig.send(c.bytes), "") << c.bytes;
        EXPECT_EQ(rig.advance(1.0), "") << c.bytes;
        EXPECT_EQ(rig.network, c.passed) << c.bytes;
        EXPECT_TRUE(rig.modem.dataMode()) << c.bytes;
    }
    // After a too long run, a pause and three more are an escape again.
    rig.send("+++++");
    rig.advance(1.0);
    rig.send("+++");
    EXPECT_EQ(rig.advance(1.0), kOk);
}

TEST_F(Connected, DataAfterTheEscapeWithinTheGuardTimeKeepsDataMode) {
    rig.send("+++");
    // Data within the guard time cancels the escape, so the held +++ goes out followed by the 7.
    rig.advance(0.5);
    rig.send("7");
    EXPECT_EQ(rig.advance(1.0), "");
    EXPECT_EQ(rig.network, "+++7");
    EXPECT_TRUE(rig.modem.dataMode());
}

TEST_F(Connected, OnlineAgainWithOThenHangUp) {
    rig.send("+++");
    rig.advance(1.0);
    EXPECT_EQ(rig.send("ATO\r"), verbose("CONNECT 33600"));
    EXPECT_TRUE(rig.modem.dataMode());
    rig.send("+++");
    rig.advance(1.0);
    EXPECT_EQ(rig.send("ATH0\r"), kOk);
    EXPECT_TRUE(rig.logged("MODEM hung up"));
    EXPECT_EQ(rig.send("ATO\r"), kError);
}

TEST_F(Connected, EscapeCharacterAndGuardTimeFromTheRegisters) {
    rig.send("+++");
    rig.advance(1.0);
    // S2=035 makes '#' the escape character and S12=25 sets the guard time to 25 fiftieths, 0.5 s;
    // the trailing O goes back online on the same line.
    EXPECT_EQ(rig.send("ATS2=035S12=25O\r"), verbose("CONNECT 33600"));
    EXPECT_EQ(rig.send("+++"), "");
    EXPECT_EQ(rig.advance(0.5), "");
    // Plus signs are now plain data.
    EXPECT_EQ(rig.network, "+++");
    rig.send("###");
    EXPECT_EQ(rig.advance(0.5), kOk);
    // Above 127 the escape is off.
    EXPECT_EQ(rig.send("ATS2=200O\r"), verbose("CONNECT 33600"));
    rig.network.clear();
    rig.send(std::string(3, static_cast<char>(200)));
    EXPECT_EQ(rig.advance(5), "");
    // With S2 at 200 the three bytes pass through even after 5 s of silence.
    EXPECT_EQ(rig.network, std::string(3, static_cast<char>(200)));
}

TEST_F(Connected, DataEchoWithF0) {
    rig.send("+++");
    rig.advance(1.0);
    // With F0, data bytes are echoed to the host while online, as well as passed on.
    rig.send("ATF0O\r");
    EXPECT_EQ(rig.send("abc"), "abc");
    EXPECT_EQ(rig.network, "abc");
}

TEST(ModemGuard, OptionOverridesS12) {
    sim::ModemConfig config = book({"123=connect:33600"});
    // The configured guard time wins over S12=255, which would otherwise mean 5.1 s.
    config.guardTime = 0.1;
    Rig rig(config);
    rig.send("ATE0S12=255\r");
    rig.send("ATDT123\r");
    rig.advance(0.3);
    rig.send("+++");
    EXPECT_EQ(rig.advance(0.1), kOk);
}

// V.250: the escape characters count only after the guard time's silence as well.
TEST(ModemGuard, BeforeTheEscapeToo) {
    sim::ModemConfig config = book({"123=connect:33600"});
    config.guardBefore = true;
    Rig rig(config);
    rig.send("ATE0\r");
    rig.send("ATDT123\r");
    rig.advance(0.3);
    rig.send("data");
    // Only 0.5 s of silence comes before the +++, half the 1 s guard time, so the plus signs count
    // as data.
    rig.advance(0.5);
    rig.send("+++");
    EXPECT_EQ(rig.advance(1.0), "") << "half the guard time after data";
    EXPECT_EQ(rig.network, "data+++");
    EXPECT_TRUE(rig.modem.dataMode());
    // A full second of silence comes first, so the following +++ counts as the escape.
    rig.advance(1.0);
    rig.send("+++");
    EXPECT_EQ(rig.advance(1.0), kOk);
    // The second +++ was held and dropped, so the network saw only the first.
    EXPECT_EQ(rig.network, "data+++");
}

TEST(ModemPhoneBook, ParsesEntries) {
    struct Case {
        const char* text;
        bool ok;
        std::string number;
        sim::DialAnswer answer;
        long speed;
    } cases[] = {
        {"5551234=connect:33600", true, "5551234", sim::DialAnswer::Connect, 33600},
        {"=connect:9600", true, "", sim::DialAnswer::Connect, 9600},
        {"1 2w3=connect", true, "12W3", sim::DialAnswer::Connect, 0},
        {"1=busy", true, "1", sim::DialAnswer::Busy, 0},
        {"1=no-carrier", true, "1", sim::DialAnswer::NoCarrier, 0},
        {"1=no-dial-tone", true, "1", sim::DialAnswer::NoDialTone, 0},
        {"1=silent", true, "1", sim::DialAnswer::Silent, 0},
        {"1", false, "", {}, 0},
        {"1=", false, "", {}, 0},
        {"1=connect:", false, "", {}, 0},
        {"1=connect:0", false, "", {}, 0},
        {"1=connect:96x", false, "", {}, 0},
        {"1=ring", false, "", {}, 0},
    };
    // Numbers lose blanks and letters are upper-cased, e.g. "1 2w3" becomes 12W3, and a connect
    // without a speed has speed 0. A missing or empty answer, an empty, zero or non-numeric speed
    // and an unknown word are refused.
    for (const auto& c : cases) {
        std::string number, error;
        sim::PhoneEntry entry;
        ASSERT_EQ(sim::parsePhoneEntry(c.text, &number, &entry, &error), c.ok) << c.text;
        if (!c.ok) {
            // The error message must quote the entry text.
            EXPECT_NE(error.find(c.text), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(number, c.number) << c.text;
        EXPECT_EQ(entry.answer, c.answer) << c.text;
        EXPECT_EQ(entry.speed, c.speed) << c.text;
    }
}

// orlix-sim --modem on its pseudo-terminal.

// Bytes off the line until they hold text, or what came within the bound.
std::string readUntil(SerialLine& line, const std::string& text, double seconds = kWait) {
    // Reads one byte at a time, so it stops right after text appears and leaves later bytes on the
    // line. On timeout it returns whatever came, so the comparison shows it.
    std::string got, byte;
    double deadline = monotonicSeconds() + seconds;
    while (got.find(text) == std::string::npos) {
        // The remaining time is recomputed for each byte, so seconds bounds the whole call rather
        // than each byte.
        double left = deadline - monotonicSeconds();
        if (left <= 0 || !line.readBytes(1, &byte, left)) break;
        got += byte;
    }
    return got;
}

struct ModemSim {
    // args is static and takes dir by reference because sim is built in the initialiser list; dir,
    // declared first, already exists by then.
    explicit ModemSim(std::vector<std::string> extra)
        : sim(args(dir, std::move(extra))), line(sim.ptyPath()) {}
    static std::vector<std::string> args(TempDir& dir, std::vector<std::string> extra) {
        // The log file lets tests read the modem's log lines through sim.logLines().
        extra.insert(extra.begin(), {"--pty", dir.file("com1"), "--modem", "--report-interval", "0",
                                     "--log", dir.file("sim.log")});
        return extra;
    }
    // True once the log holds the line text.
    bool logHas(const std::string& text) const {
        // Polls the log until the line appears or kWait passes, because the separate process
        // writes it in its own time.
        return WaitFor(
            [&] {
                auto lines = sim.logLines();
                return std::find(lines.begin(), lines.end(), text) != lines.end();
            },
            kWait);
    }
    // Reads the log once. When text is absent, the result equals the line count.
    std::size_t logIndex(const std::string& text) const {
        auto lines = sim.logLines();
        return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), text) -
                                        lines.begin());
    }

    TempDir dir;
    SimProcess sim;
    SerialLine line;
};

std::string identify(SerialLine& line) {
    std::string reply;
    // Sends the identify command to 40 without checking the write or the read, so an empty reply
    // means nothing came.
    line.write(lineCommand(commandText(40, 0x71, 0x2C, 0x03)));
    line.readFrame(&reply, kWait);
    return reply;
}

TEST(SimModem, DialsCarriesTheNetworkEscapesAndHangsUp) {
    ModemSim m(
        {"--phone", "5551234=connect:33600", "--answer-delay-ms", "50", "--guard-ms", "200"});
    ASSERT_TRUE(m.sim.ok()) << m.sim.error();
    ASSERT_TRUE(m.line.ok());
    ASSERT_TRUE(m.line.write("ATE0\r"));
    // Echo is still on for this line, so the reply starts with its echo.
    EXPECT_EQ(readUntil(m.line, kOk), "ATE0\r" + kOk);
    ASSERT_TRUE(m.line.write("ATDT5551234\r"));
    EXPECT_EQ(readUntil(m.line, "CONNECT 33600\r\n"), verbose("CONNECT 33600"));

    // The same answer as from the network without a modem.
    std::string direct;
    {
        TempDir dir;
        // A simulator without the modem, in its own directory and pty, gives the reference reply.
        SimProcess plain({"--pty", dir.file("com1"), "--report-interval", "0"});
        ASSERT_TRUE(plain.ok()) << plain.error();
        SerialLine line(plain.ptyPath());
        direct = identify(line);
    }
    ASSERT_FALSE(direct.empty());
    // The same reply byte for byte shows that data mode passes frames unchanged both ways.
    EXPECT_EQ(identify(m.line), direct);

    double start = monotonicSeconds();
    ASSERT_TRUE(m.line.write("+++"));
    EXPECT_EQ(readUntil(m.line, kOk), kOk);
    // The guard time is set to 200 ms by --guard-ms.
    EXPECT_GE(monotonicSeconds() - start, 0.2) << "OK only after the guard time";
    ASSERT_TRUE(m.line.write("ATH0\r"));
    EXPECT_EQ(readUntil(m.line, kOk), kOk);

    ASSERT_TRUE(m.logHas("MODEM hung up"));
    for (const char* text : {"AT> ATE0", "AT> ATDT5551234", "AT< CONNECT 33600",
                             "MODEM connected 33600", "MODEM command mode", "AT> ATH0"})
        EXPECT_TRUE(m.logHas(text)) << text;
    // The identify command's own line sits between the connection and the escape.
    auto lines = m.sim.logLines();
    std::size_t connected = m.logIndex("MODEM connected 33600");
    // Guards the index below, since logIndex returns the line count when the text is absent.
    ASSERT_LT(connected + 1, lines.size());
    EXPECT_NE(lines[connected + 1].find("\"code\":3"), std::string::npos) << lines[connected + 1];
    EXPECT_EQ(m.logIndex("MODEM command mode"), connected + 2);
}

TEST(SimModem, BusyNoCarrierAndCancel) {
    // With S7=1 set below, an unlisted number gives up after about one second.
    ModemSim m({"--phone", "777=busy", "--phone", "555=silent", "--answer-delay-ms", "20"});
    ASSERT_TRUE(m.sim.ok()) << m.sim.error();
    ASSERT_TRUE(m.line.write("ATE0S7=1\r"));
    EXPECT_EQ(readUntil(m.line, kOk), "ATE0S7=1\r" + kOk);
    ASSERT_TRUE(m.line.write("ATDT777\r"));
    EXPECT_EQ(readUntil(m.line, "BUSY\r\n"), verbose("BUSY"));

    double start = monotonicSeconds();
    // 999 is not in the book.
    ASSERT_TRUE(m.line.write("ATDT999\r"));
    EXPECT_EQ(readUntil(m.line, "NO CARRIER\r\n"), verbose("NO CARRIER"));
    EXPECT_GE(monotonicSeconds() - start, 1.0) << "after S7 seconds";

    ASSERT_TRUE(m.line.write("ATDT555\r"));
    // Waiting for the dial to appear in the log makes sure ATH0 arrives while the dial is in
    // progress.
    ASSERT_TRUE(m.logHas("MODEM dialing 555"));
    ASSERT_TRUE(m.line.write("ATH0\r"));
    EXPECT_EQ(readUntil(m.line, kOk), verbose("NO CARRIER") + kOk);
    EXPECT_TRUE(m.logHas("AT> ATH0"));
}

TEST(SimModem, HelpNamesTheModemOptions) {
    // Runs the binary with these arguments and captures its exit status and output.
    Ran run = RunProgram("orlix-sim", {"--help"});
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* option :
         {"--modem", "--phone", "--answer-delay-ms", "--guard-ms", "--guard-before"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

TEST(SimModem, RefusesBadModemOptions) {
    TempDir dir;
    // Each set is invalid in a different way: --modem with --tcp, an unknown answer word, a number
    // listed twice, --phone without --modem, and a negative guard time.
    const std::vector<std::vector<std::string>> bad = {
        {"--tcp", "0", "--modem"},
        {"--pty", dir.file("com1"), "--modem", "--phone", "1=ring"},
        {"--pty", dir.file("com1"), "--modem", "--phone", "1=busy", "--phone", "1=connect"},
        {"--pty", dir.file("com1"), "--phone", "1=busy"},
        {"--pty", dir.file("com1"), "--modem", "--guard-ms", "-1"},
    };
    for (const auto& args : bad) {
        SimProcess sim(args);
        EXPECT_FALSE(sim.ok()) << args.back();
        // Each refusal ends the process with exit status 2.
        EXPECT_EQ(sim.stop(), 2) << args.back();
    }
}

} // namespace
