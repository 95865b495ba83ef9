/*
 * Answers one frame text for the simulator. A binary request goes to the binary handler when
 * services are set. Otherwise a text command passes checksum, address and named-failure filters,
 * then is answered or refused with a forced status, and its reply may be dropped or have its
 * checksum corrupted. The answered_, sent_ and per-code request counters drive these periodic
 * faults. Each outcome, silent or answered, becomes one JSON line in the log whenever a log file
 * is open.
 */
#include "engine.h"

#include <nlohmann/json.hpp>

#include <ctime>

namespace sim {

Engine::~Engine() {
    if (log_ != nullptr) std::fclose(log_);
}

bool Engine::openLog(const std::string& path) {
    // "w" empties an existing file. If the open fails, log_ stays null and every log call returns
    // at once.
    log_ = std::fopen(path.c_str(), "w");
    return log_ != nullptr;
}

std::optional<std::string> Engine::handle(const std::string& text, const char* transport) {
    BinaryRequest binary;
    if (services_ != nullptr && parseBinaryRequest(text, &binary))
        return handleBinary(binary, transport);
    Request req;
    Parse parsed = parseRequest(text, &req);
    // The code field is filled only after all four header fields parse, so a bad checksum still
    // logs the header numbers while malformed text logs nulls.
    bool decoded = req.code >= 0;
    // Bad checksums, unknown addresses and a source equal to the destination get silence.
    if (parsed != Parse::Ok || req.src == req.dest) {
        log(transport, req, decoded, std::nullopt, nullptr);
        return std::nullopt;
    }
    if (!network_.takes(req)) {
        log(transport, req, decoded, std::nullopt, nullptr);
        return std::nullopt;
    }
    if (failsByName(req.code)) {
        log(transport, req, decoded, std::nullopt, "unanswered");
        return std::nullopt;
    }
    // A forced status refuses the command, so it must not act; a dropped reply is lost on
    // its way back, after the instrument has acted.
    const char* fault = nullptr;
    std::string reply;
    auto forced = faults_.statusFor.find(req.code);
    if (forced != faults_.statusFor.end()) {
        reply = buildReply(req, forced->second, "");
        fault = "status";
    } else {
        reply = answerText(req);
    }
    // Dropped replies count in answered_ but not in sent_. With dropEvery 3 and corruptEvery 2,
    // answers 1, 2, 4 and 5 are sent, and answers 2 and 5 go out corrupted.
    ++answered_;
    if (faults_.dropEvery > 0 && answered_ % faults_.dropEvery == 0) {
        log(transport, req, decoded, std::nullopt, "drop");
        return std::nullopt;
    }
    ++sent_;
    if (faults_.corruptEvery > 0 && sent_ % faults_.corruptEvery == 0) {
        // The last two characters are the checksum in hex, and flipping its low bit makes it
        // mismatch, so "3C" becomes "3D".
        uint8_t sum = static_cast<uint8_t>(hexDigitValue(reply[reply.size() - 2]) << 4 |
                                           hexDigitValue(reply[reply.size() - 1]));
        reply.replace(reply.size() - 2, 2, toHex(sum ^ 0x01, 2));
        fault = "corrupt";
    }
    log(transport, req, decoded, reply, fault);
    return reply;
}

namespace {

struct FailModeName {
    FailMode mode;
    const char* name;
};
const FailModeName kFailModes[] = {
    {FailMode::FirstUnanswered, "first-unanswered"},
    {FailMode::FifthAnswered, "fifth-answered"},
    {FailMode::NeverAnswered, "never-answered"},
};

} // namespace

bool parseFailMode(const std::string& name, FailMode* mode) {
    for (const FailModeName& m : kFailModes)
        if (name == m.name) {
            *mode = m.mode;
            return true;
        }
    return false;
}

bool Engine::failsByName(int code) {
    auto named = faults_.fail.find(code);
    // A mode for the exact code wins; otherwise the mode set for kEveryCode applies, and with
    // neither the command is not failed.
    if (named == faults_.fail.end()) named = faults_.fail.find(kEveryCode);
    if (named == faults_.fail.end()) return false;
    // Requests are counted per actual code, even under the kEveryCode fallback, and only while a
    // mode applies. FirstUnanswered leaves the 1st, 3rd and 5th requests unanswered; FifthAnswered
    // answers only every fifth.
    const long n = ++requests_[code];
    switch (named->second) {
    case FailMode::FirstUnanswered:
        return n % 2 == 1;
    case FailMode::FifthAnswered:
        return n % 5 != 0;
    case FailMode::NeverAnswered:
        return true;
    }
    return false;
}

void Engine::logText(const std::string& line) {
    if (log_ == nullptr) return;
    std::fprintf(log_, "%s\n", line.c_str());
    std::fflush(log_);
}

void Engine::log(const char* transport, const Request& req, bool decoded,
                 const std::optional<std::string>& reply, const char* fault) {
    if (log_ == nullptr) return;
    nlohmann::ordered_json line = logLine(transport);
    // Header numbers that did not decode are logged as null rather than -1.
    auto number = [&](int v) { return decoded ? nlohmann::ordered_json(v) : nullptr; };
    line["dest"] = number(req.dest);
    line["src"] = number(req.src);
    line["tag"] = number(req.tag);
    line["code"] = number(req.code);
    line["fields"] = req.fields;
    writeLog(line, reply ? nlohmann::ordered_json(*reply) : nullptr, fault);
}

nlohmann::ordered_json Engine::logLine(const char* transport) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    nlohmann::ordered_json line;
    // The time is wall-clock seconds with their fraction.
    line["time"] = static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
    line["transport"] = transport;
    return line;
}

void Engine::writeLog(nlohmann::ordered_json& line, const nlohmann::ordered_json& reply,
                      const char* fault) {
    line["reply"] = reply;
    line["fault"] = fault ? nlohmann::ordered_json(fault) : nullptr;
    // Field text may hold any bytes: replace what is not UTF-8 instead of throwing.
    std::string out = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), log_);
    // Each line is flushed at once, so the file holds every entry written so far even if the
    // process ends abruptly.
    std::fflush(log_);
}

} // namespace sim
