#pragma once
// What `orlix monitor` writes and reads as JSON: the state of a module (one line on
// standard output, and the retained MQTT state), its changes, the answers to commands, the
// commands taken from MQTT, and the Home Assistant discovery messages.
//
// A value that JSON cannot carry (a NaN or an infinite reading) is written as null.

#include "pumps/model.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

using Json = nlohmann::ordered_json;

// One line of JSON text; bytes that are no UTF-8 (an association file may hold any) are
// replaced, never thrown on.
std::string JsonText(const Json& j);

// What the monitor adds to the model for one module.
struct ModuleLabel {
    std::string key;     // its name in the MQTT topics (the serial text, unless two share it)
    std::string serial;  // the serial text of the identity
    std::string name;    // full comment of the association file, or "KTR218user SN.:<serial>"
    std::string comment; // short comment of the association file, or "-"
    std::string time;    // wall-clock time of the last record, UTC, ISO 8601
};

// The wall clock now as UTC ISO 8601 with milliseconds ("2024-05-01T12:00:00.123Z").
std::string UtcNow(void);
// A WallClock() time (seconds since 1970 UTC) the same way.
std::string UtcText(double wallSeconds);

// The state: the last record's values, the association texts, and what the model keeps.
Json ModuleStateJson(const std::string& coordinator, const PumpModule& m, const ModuleLabel& l);
// A change of state, as the model reported it.
Json ModuleEventJson(const std::string& coordinator, const PumpEvent& e, const ModuleLabel& l);

// ---- commands (…/set) --------------------------------------------------------------

// The preview screen's set-point entry takes 0 to 1000 (ml/s).
constexpr double kSetPointMin = 0.0;
constexpr double kSetPointMax = 1000.0;
constexpr double kSetPointStep = 0.1;
constexpr std::size_t kMaxSetPayload = 256;

struct SetCommand {
    enum Kind { Power, SetPoint } kind = Power;
    bool on = false;  // Power
    double value = 0; // SetPoint
};

// One command object with exactly one member: {"power": true|false}, {"state": "ON"|"OFF"}
// (as Zigbee2MQTT takes it) or {"setpoint": NUMBER}; or the bare "ON" or "OFF" of a Home
// Assistant switch.
// False for anything else, and *why says what is wrong (bad JSON, a duplicate or unknown
// key, a wrong type, not finite, outside single precision or the set-point range).
bool ParseSetCommand(std::string_view payload, SetCommand* out, std::string* why);
// The command as given ("power", true) for the answer and the log.
Json SetCommandJson(const SetCommand& c);

// The answer on …/set/result: the command's result code and its text.
Json SetResultJson(int result, bool instrumentStatus, const std::string& text, const Json& command);

// ---- Home Assistant discovery ------------------------------------------------------

// The monitor's version, in the origin of every discovery message and in bridge/info.
#ifndef ORLIX_PROGRAM_VERSION
#define ORLIX_PROGRAM_VERSION "unknown"
#endif
constexpr const char* kMonitorVersion = ORLIX_PROGRAM_VERSION;

// The coordinator behind the monitor, as <base>/<coordinator>/bridge/info tells it (retained).
struct CoordinatorInfo {
    std::string serial;       // its serial text, the topic level
    int address = 40;         // its Orlix address
    int typeCode = -1;        // identification code; -1 not known yet
    int softwareVersion = -1; // internal software version; -1 not known
    bool linkLost = false;
    std::string poll = "drained"; // what the last poll found (Pumps_PollEndName)
    int modules = 0;              // modules followed
};
Json BridgeInfoJson(const CoordinatorInfo& c);

// (topic, retained payload) pairs announcing a module's sensors under `prefix` (normally
// "homeassistant"); stateTopic carries ModuleStateJson, availability the two topics that
// must both say "online". Every message names the monitor as its origin; each module is a
// device linked to its coordinator's (via_device).
std::vector<std::pair<std::string, std::string>>
DiscoveryMessages(const std::string& prefix, const std::string& coordinator,
                  const ModuleLabel& label, const std::string& stateTopic,
                  const std::vector<std::string>& availability);
// The pump's switch and the set-point's number: commands on commandTopic (…/set: "ON", "OFF",
// {"setpoint": N}), their state from stateTopic.
std::vector<std::pair<std::string, std::string>>
ControlDiscoveryMessages(const std::string& prefix, const std::string& coordinator,
                         const ModuleLabel& label, const std::string& stateTopic,
                         const std::string& commandTopic,
                         const std::vector<std::string>& availability);
// The coordinator as a device of its own (the one the modules' via_device names): the number
// of modules and the link, from infoTopic (BridgeInfoJson), available with the bridge.
std::vector<std::pair<std::string, std::string>>
CoordinatorDiscoveryMessages(const std::string& prefix, const CoordinatorInfo& c,
                             const std::string& infoTopic, const std::string& bridgeTopic);
// The run's sensors (state, volume, what is left) on runTopic and a button that stops it.
std::vector<std::pair<std::string, std::string>>
RunDiscoveryMessages(const std::string& prefix, const std::string& coordinator,
                     const ModuleLabel& label, const std::string& runTopic,
                     const std::vector<std::string>& availability);
