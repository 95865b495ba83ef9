// The engine's side of the instrument services: which text-frame commands go to them, and
// the binary frames with their fault options and log lines.

#include "engine.h"

#include <nlohmann/json.hpp>

#include <ctime>

namespace sim {

namespace {

std::string hexBytes(const std::string& bytes) {
    std::string out;
    for (char c : bytes)
        out += toHex(static_cast<uint8_t>(c), 2);
    return out;
}

} // namespace

std::string Engine::answerText(const Request& req) {
    int status = 0;
    std::string fields;
    bool raw = false;
    if (services_ != nullptr && Services::answers(req.code))
        status = services_->answer(req, &fields, &raw);
    else
        network_.answer(req, &status, &fields);
    return raw ? fields : buildReply(req, status, fields);
}

// A forced status for a binary code makes the instrument refuse it: the binary frame has no
// status, so it stays silent. A corrupted answer carries a wrong length byte.
std::optional<std::string> Engine::handleBinary(const BinaryRequest& req, const char* transport) {
    if (!network_.hasInstrument(req.address)) {
        logBinary(transport, req, std::nullopt, nullptr);
        return std::nullopt;
    }
    if (failsByName(req.code)) {
        logBinary(transport, req, std::nullopt, "unanswered");
        return std::nullopt;
    }
    if (faults_.statusFor.count(req.code) != 0) {
        logBinary(transport, req, std::nullopt, "status");
        return std::nullopt;
    }
    std::optional<std::string> reply = services_->answerBinary(req);
    if (!reply) {
        logBinary(transport, req, std::nullopt, nullptr);
        return std::nullopt;
    }
    ++answered_;
    if (faults_.dropEvery > 0 && answered_ % faults_.dropEvery == 0) {
        logBinary(transport, req, std::nullopt, "drop");
        return std::nullopt;
    }
    ++sent_;
    const char* fault = nullptr;
    if (faults_.corruptEvery > 0 && sent_ % faults_.corruptEvery == 0) {
        reply->back() = static_cast<char>(reply->back() ^ 0x01);
        fault = "corrupt";
    }
    logBinary(transport, req, reply, fault);
    return reply;
}

// The password never reaches the log: only its length does.
void Engine::logBinary(const char* transport, const BinaryRequest& req,
                       const std::optional<std::string>& reply, const char* fault) {
    if (log_ == nullptr) return;
    nlohmann::ordered_json line = logLine(transport);
    line["frame"] = "binary";
    line["dest"] = req.address;
    line["code"] = req.code;
    if (req.code == 0x44)
        line["data"] = "*** (" + std::to_string(req.data.size()) + " characters)";
    else
        line["data"] = req.data;
    writeLog(line, reply ? nlohmann::ordered_json(hexBytes(*reply)) : nullptr, fault);
}

} // namespace sim
