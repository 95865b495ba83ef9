#pragma once
// Turns one received command text into the reply text that goes back (if any), applying
// the fault options and writing the command log.

#include "network.h"
#include "services.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <optional>
#include <string>

namespace sim {

// A named failure: which requests of one command code go unanswered, counted per code. The
// request is lost on its way, so the instrument does not act on it.
enum class FailMode {
    FirstUnanswered, // of every two requests the first: an exchange's retry is answered
    FifthAnswered,   // four of every five: an exchange is answered at its fifth attempt
    NeverAnswered,   // every request
};

// The mode named on the command line: "first-unanswered", "fifth-answered", "never-answered".
bool parseFailMode(const std::string& name, FailMode* mode);

struct Faults {
    int dropEvery = 0;            // no reply to every Nth command that would be answered
    int corruptEvery = 0;         // a wrong checksum on every Nth reply sent
    std::map<int, int> statusFor; // command code -> status answered instead
    std::map<int, FailMode> fail; // command code (kEveryCode: any other) -> named failure
};
constexpr int kEveryCode = -1;

class Engine {
  public:
    Engine(Network& network, Faults faults) : network_(network), faults_(std::move(faults)) {}
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    bool openLog(const std::string& path);
    // The password, NOP, I/O, restart, subordinate-device and loader commands (none without).
    void attachServices(Services* services) { services_ = services; }
    // text: the characters between the command's 00 and 01. The reply text likewise.
    std::optional<std::string> handle(const std::string& text, const char* transport);
    // A line of plain text between the command lines (the modem's AT traffic).
    void logText(const std::string& line);

  private:
    std::string answerText(const Request& req);
    // Whether this request of code goes unanswered under a named failure; counts it.
    bool failsByName(int code);
    std::optional<std::string> handleBinary(const BinaryRequest& req, const char* transport);
    void logBinary(const char* transport, const BinaryRequest& req,
                   const std::optional<std::string>& reply, const char* fault);
    void log(const char* transport, const Request& req, bool decoded,
             const std::optional<std::string>& reply, const char* fault);
    // One log line: its time and transport first, the reply and fault last.
    static nlohmann::ordered_json logLine(const char* transport);
    void writeLog(nlohmann::ordered_json& line, const nlohmann::ordered_json& reply,
                  const char* fault);

    Network& network_;
    Faults faults_;
    Services* services_ = nullptr;
    std::FILE* log_ = nullptr;
    long answered_ = 0;            // commands an instrument took
    long sent_ = 0;                // replies that went out
    std::map<int, long> requests_; // requests per code under a named failure
};

} // namespace sim
