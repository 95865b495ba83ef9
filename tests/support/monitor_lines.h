#pragma once
// What `orlix monitor` printed, and what the simulator answered, for the monitor's tests.
//
//   std::vector<nlohmann::json> records = MonitorLines(monitor.out(), "record");
//   std::vector<std::string> sent = SimReplies(sim, 0x82);     // the records, in order
//   std::vector<std::string> asked = SimRequests(sim, 0x86);   // request fields
//
// Header only (nlohmann-json, the kit's SimProcess).
#include "support/sim_process.h"

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

// The complete lines of out that are JSON objects of the given "type" (every type for "").
inline std::vector<nlohmann::json> MonitorLines(const std::string& out, const std::string& type) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(out.substr(0, out.rfind('\n') + 1));
    std::string line;
    while (std::getline(in, line)) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_object() && (type.empty() || j.value("type", "") == type)) lines.push_back(j);
    }
    return lines;
}

inline std::size_t CountLines(const std::string& out, const std::string& type) {
    return MonitorLines(out, type).size();
}

// The sim's log lines for command code that it answered without a fault.
inline std::vector<nlohmann::json> SimLogged(const SimProcess& sim, int code) {
    std::vector<nlohmann::json> lines;
    for (const std::string& line : sim.logLines()) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_discarded() && j.value("code", -1) == code && j["fault"].is_null())
            lines.push_back(j);
    }
    return lines;
}

// The request fields of each such command.
inline std::vector<std::string> SimRequests(const SimProcess& sim, int code) {
    std::vector<std::string> fields;
    for (const auto& j : SimLogged(sim, code))
        if (j["fields"].is_string()) fields.push_back(j["fields"].get<std::string>());
    return fields;
}

// The fields of each good reply (status 00) to such a command.
inline std::vector<std::string> SimReplies(const SimProcess& sim, int code) {
    std::vector<std::string> fields;
    for (const auto& j : SimLogged(sim, code)) {
        if (!j["reply"].is_string()) continue;
        std::string reply = j["reply"].get<std::string>(); // dest src tag status ... xor
        if (reply.size() >= 10 && reply.compare(6, 2, "00") == 0)
            fields.push_back(reply.substr(8, reply.size() - 10));
    }
    return fields;
}
