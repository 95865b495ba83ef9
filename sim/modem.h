#pragma once
// A Hayes telephone modem in front of the simulated network: command mode with the AT
// commands the Orlix library sends, dialing against a phone book, data mode that passes the
// bytes on, and the escape sequence with its guard time. It does no I/O: bytes and a clock
// go in, bytes for the host and for the network come out.
//
// Command line:   "AT" or "at", commands, CR          "ATS7?\r", "ATE0V1\r", "AT&Z0=5551234\r"
// Reply, V1:      CR LF info CR LF ... CR LF word CR LF   "\r\n050\r\n\r\nOK\r\n"
// Reply, V0:      info CR LF ... code CR                   "050\r\n0\r"
// Dial:           "ATDT123\r" ... (answer delay) ... "\r\nCONNECT 33600\r\n", then data mode
// Escape:         S2 three times, then silence for the guard time: command mode, "\r\nOK\r\n";
//                 with guardBefore (V.250) only after silence for the guard time as well

#include <array>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

namespace sim {

enum class DialAnswer { Connect, Busy, NoCarrier, NoDialTone, Silent };

struct PhoneEntry {
    DialAnswer answer = DialAnswer::NoCarrier;
    long speed = 0; // CONNECT's speed; 0: "CONNECT" alone
};

struct ModemConfig {
    // Dial strings without their T or P and blanks, in upper case; "" answers a bare "ATDT".
    std::map<std::string, PhoneEntry> phoneBook;
    double answerDelay = 0.3; // seconds before CONNECT, BUSY or NO DIAL TONE
    double guardTime = -1;    // seconds of silence after the escape; below 0: S12 fiftieths
    bool guardBefore = false; // the escape counts only after the guard time's silence too
};

// "NUMBER=ANSWER" as --phone gives it; false with *error set when it is not one.
bool parsePhoneEntry(const std::string& text, std::string* number, PhoneEntry* entry,
                     std::string* error);

struct ModemOptions {
    bool enabled = false;
    std::vector<std::string> phones; // NUMBER=ANSWER
    int answerDelayMs = 300;
    int guardMs = -1; // -1: from S12
    bool guardBefore = false;
};

void AddModemOptions(CLI::App& app, ModemOptions& options);
// The modem that the options ask for (none without --modem); false with *error set when
// they are wrong. The modem sits on the pseudo-terminal, so it needs one.
bool configureModem(const ModemOptions& options, bool pty, std::optional<ModemConfig>* modem,
                    std::string* error);

class Modem {
  public:
    struct Output {
        std::string toHost;
        std::string toNetwork;
    };
    using Log = std::function<void(const std::string&)>;

    explicit Modem(ModemConfig config, Log log = {});

    // Bytes from the host at time now (seconds, any monotonic clock).
    void receive(std::string_view bytes, double now, Output* out);
    // Runs what is due by now: a dial's answer, the end of the escape's guard time.
    void tick(double now, Output* out);
    // When tick has something to do next; infinity when nothing waits.
    double nextWake() const;
    bool dataMode() const { return state_ == State::Data; }

  private:
    enum class State { Command, Dialing, Data };
    enum class Result { Ok, Connect, NoCarrier, Error, NoDialTone, Busy };
    enum class Scan { Idle, GotA, InLine };
    // What ATZ and AT&W keep: the switches and the S registers.
    struct Profile {
        bool echo = true;
        bool quiet = false;
        bool verbose = true;
        bool dataEcho = false; // F0: data is echoed back to the host in data mode
        int resultSet = 4;     // X
        int startConfig = 0;   // Y
        int speedMode = 0;     // &B
        int minSpeed = 0;      // &N
        int maxSpeed = 0;      // &U
        std::map<int, int> s = {{0, 0}, {2, 43}, {7, 50}, {8, 2}, {10, 14}, {12, 50}};
    };
    struct Line; // a command line being carried out

    void commandByte(char byte, double now, Output* out);
    void dataByte(char byte, double now, double quietSince, Output* out);
    void releaseEscape(Output* out);
    void execute(const std::string& line, double now, Output* out);
    bool step(Line& line, double now, Output* out);
    bool basic(char letter, long value, Line& line, Output* out);
    bool reset(long v, Line& line);
    bool hook(long v);
    bool identify(long v, Output* out);
    bool online(long v, Line& line, Output* out);
    bool ampersand(Line& line, Output* out);
    bool sRegister(Line& line, Output* out);
    bool storeNumber(int slot, const std::string& number);
    void dial(const std::string& dialString, double now);
    Result answerTo(DialAnswer answer, double* after) const;
    void answerDial(Output* out);
    void hangUp();
    void info(const std::string& text, Output* out);
    void result(Result r, Output* out, long speed = 0);
    double guardTime() const;
    void note(const std::string& text);

    ModemConfig config_;
    Log log_;
    Profile profile_;
    std::array<Profile, 2> stored_{};
    std::array<std::string, 4> numbers_{};
    State state_ = State::Command;

    Scan scan_ = Scan::Idle;
    char lastByte_ = 0;
    std::string line_; // the command line so far, from its "AT"

    bool connected_ = false; // a carrier, in data mode or in command mode after an escape
    bool offHook_ = false;
    long speed_ = 0;

    Result dialResult_ = Result::NoCarrier;
    long dialSpeed_ = 0;
    double dialDue_ = std::numeric_limits<double>::infinity();

    int escapeCount_ = 0; // escape characters in a row, held back while at most three
    double escapeAt_ = 0;
    double lastByteAt_ = -std::numeric_limits<double>::infinity(); // from the host, any mode
};

} // namespace sim
