/*
 * Turns the monitor's model into ordered JSON objects and one-line text, and reads the set
 * commands that arrive over MQTT. ModuleJson gives the naming members that state and event objects
 * start with, and Real turns non-finite readings into null. ParseSetCommand checks a payload into
 * a SetCommand, which SetCommandJson and SetResultJson echo in the answer. The discovery builders
 * share NodeId, IdText, DeviceJson and the config topic layout, so unique ids, device identifiers
 * and topics agree between the module, control, run and coordinator messages.
 */
#include "cli/monitor_json.h"
#include "cli/module_state_text.h"

#include "platform/text.h"

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

// nlohmann would otherwise turn a NaN or infinity into null only when dumping; this makes the null
// explicit in the object.
Json Real(double v) {
    return std::isfinite(v) ? Json(v) : Json(nullptr);
}

// Room for 16 characters and the terminator.
std::string IdentityText(uint64_t identity) {
    char text[17] = "";
    PutHexDigits(text, 16, identity);
    return text;
}

Json ModuleJson(const std::string& coordinator, uint64_t identity, const ModuleLabel& l) {
    Json j;
    j["coordinator"] = coordinator;
    j["serial"] = l.serial;
    j["identity"] = IdentityText(identity);
    j["name"] = l.name;
    j["comment"] = l.comment;
    return j;
}

// What may stand in an MQTT topic level and a Home Assistant id: letters, digits, '_', '-'.
std::string IdText(const std::string& text) {
    std::string out;
    for (char c : text) {
        bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        out += plain ? c : '_';
    }
    return out;
}

// The checks run in order, each with its own message: number, finite, within float magnitude, not
// rounding to zero in float, then range. For example, 1e-50 is nonzero but becomes 0.0f, so it is
// rejected before the range check.
bool CheckSetPoint(const Json& v, SetCommand* out, std::string* why) {
    if (!v.is_number()) return *why = "\"setpoint\" must be a number", false;
    double value = v.get<double>();
    if (!std::isfinite(value)) return *why = "\"setpoint\" is not finite", false;
    if (std::fabs(value) > FLT_MAX) return *why = "\"setpoint\" is outside single precision", false;
    if (value != 0 && static_cast<float>(value) == 0.0f)
        return *why = "\"setpoint\" is too small for single precision", false;
    if (value < kSetPointMin || value > kSetPointMax)
        return *why = "\"setpoint\" must be from 0 to 1000", false;
    out->kind = SetCommand::SetPoint;
    // Adding 0.0 turns -0.0, which passes the range check, into +0.0.
    out->value = value + 0.0; // no negative zero on the wire
    return true;
}

bool CheckPower(const Json& v, SetCommand* out, std::string* why) {
    if (!v.is_boolean()) return *why = "\"power\" must be true or false", false;
    out->kind = SetCommand::Power;
    out->on = v.get<bool>();
    return true;
}

// {"state": "ON"|"OFF"}, as Zigbee2MQTT switches take it.
bool CheckState(const Json& v, SetCommand* out, std::string* why) {
    // The string check comes first, so comparisons against "ON" and "OFF" see only strings.
    if (!v.is_string() || (v != "ON" && v != "OFF"))
        return *why = "\"state\" must be \"ON\" or \"OFF\"", false;
    out->kind = SetCommand::Power;
    out->on = v == "ON";
    return true;
}

} // namespace

std::string JsonText(const Json& j) {
    // Compact, with no indent and no ASCII escaping. Invalid UTF-8 is replaced with U+FFFD instead
    // of throwing.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string UtcNow(void) {
    using namespace std::chrono;
    // The time is truncated to whole milliseconds before it is formatted.
    auto millis = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return UtcText(static_cast<double>(millis) / 1000.0);
}

std::string UtcText(double wallSeconds) {
    char text[32];
    return std::string(text, static_cast<std::size_t>(UtcTextTo(wallSeconds, text)));
}

Json ModuleStateJson(const std::string& coordinator, const PumpModule& m, const ModuleLabel& l) {
    Json j = ModuleJson(coordinator, m.identity, l);
    const KTR218Record& r = m.last;
    // The time is taken from the label as stored, not formatted here.
    j["time"] = l.time;
    j["address"] = r.networkAddress;
    j["flowRate"] = Real(r.flowRate);
    j["setPoint"] = Real(r.setPoint);
    j["level"] = r.level;
    j["status"] = r.status;
    j["pump"] = m.pumpOn();
    j["aux1"] = Real(r.aux1);
    j["aux2"] = Real(r.aux2);
    j["volumeLitres"] = Real(m.volumeLitres);
    j["runSeconds"] = Real(m.runSeconds);
    j["alarm"] = m.alarm;
    j["stale"] = m.stale;
    j["records"] = m.records;
    return j;
}

Json ModuleEventJson(const std::string& coordinator, const PumpEvent& e, const ModuleLabel& l) {
    Json j = ModuleJson(coordinator, e.identity, l);
    j["event"] = Pumps_EventName(e.kind);
    // An event is stamped with the time it is built, not with a record's time.
    j["time"] = UtcNow();
    return j;
}

bool ParseSetCommand(std::string_view payload, SetCommand* out, std::string* why) {
    // The length is checked before anything else, the bare ON and OFF payloads included.
    if (payload.size() > kMaxSetPayload) return *why = "the command is too long", false;
    if (payload == "ON" || payload == "OFF") { // a Home Assistant switch's own payloads
        out->kind = SetCommand::Power;
        out->on = payload == "ON";
        return true;
    }
    int members = 0;
    // The parsed object keeps only one of two equal keys, so j.size() alone would accept
    // {"power":true,"power":false}. This callback counts each top-level key as the parser meets
    // it.
    auto count = [&members](int depth, Json::parse_event_t event, Json&) {
        if (event == Json::parse_event_t::key && depth == 1) ++members;
        return true;
    };
    // With exceptions off, a parse error gives a discarded value instead of throwing.
    Json j = Json::parse(payload.begin(), payload.end(), count, false);
    if (j.is_discarded()) return *why = "the command is no valid JSON", false;
    if (!j.is_object()) return *why = "the command must be a JSON object", false;
    // A duplicate key makes members 2 while size stays 1, so both must be 1.
    if (members != 1 || j.size() != 1)
        return *why = "the command must have exactly one of \"power\", \"state\" and "
                      "\"setpoint\"",
               false;
    // The key and value are read through an iterator that lives on: a binding to
    // *j.items().begin() would refer to a proxy gone at the end of the statement.
    const auto member = j.cbegin();
    const std::string& key = member.key();
    const Json& value = member.value();
    if (key == "power") return CheckPower(value, out, why);
    if (key == "setpoint") return CheckSetPoint(value, out, why);
    if (key == "state") return CheckState(value, out, why);
    *why = "unknown key \"" + key + "\"";
    return false;
}

Json SetCommandJson(const SetCommand& c) {
    Json j;
    if (c.kind == SetCommand::Power)
        j["power"] = c.on;
    else
        j["setpoint"] = c.value;
    return j;
}

Json SetResultJson(int result, bool instrumentStatus, const std::string& text,
                   const Json& command) {
    Json j;
    j["result"] = result;
    j["status"] = instrumentStatus;
    j["text"] = text;
    j["command"] = command;
    j["time"] = UtcNow();
    return j;
}

namespace {

// An empty string means the member is left out; the code tests this with *ptr.
struct SensorSpec {
    const char* component;
    const char* field;
    const char* name;
    const char* unit;          // "" when none
    const char* deviceClass;   // "" when none
    const char* stateClass;    // "" when none
    const char* valueTemplate; // "" : {{ value_json.<field> }}
    int precision;             // suggested display precision; -1 none
};

// Flow in L/min, a unit Home Assistant knows for volume_flow_rate (1 ml/s = 0.06 L/min); a
// reading that is no number (null) is unknown.
const char kFlowLitresPerMinute[] =
    "{{ (value_json.flowRate * 0.06) | round(4) if value_json.flowRate is number else None }}";

// flowRateLmin is not a member of the state; it only names the entity, and its template reads
// flowRate (50 mL/s gives 3 L/min). The level template caps the shown value at 100.
const SensorSpec kSensors[] = {
    {"sensor", "flowRate", "Flow rate", "mL/s", "", "measurement", "", 2},
    {"sensor", "flowRateLmin", "Flow", "L/min", "volume_flow_rate", "measurement",
     kFlowLitresPerMinute, 3},
    {"sensor", "setPoint", "Set-point", "mL/s", "", "measurement", "", 2},
    {"sensor", "level", "Level", "%", "", "measurement", "{{ [value_json.level, 100] | min }}", 0},
    {"sensor", "aux1", "Auxiliary value 1", "", "", "measurement", "", 2},
    {"sensor", "aux2", "Auxiliary value 2", "", "", "measurement", "", 2},
    {"sensor", "volumeLitres", "Sampled volume", "L", "volume", "total_increasing", "", 3},
    {"sensor", "runSeconds", "Run time", "s", "duration", "total_increasing", "", 0},
    {"binary_sensor", "pump", "Pump", "", "power", "", "{{ 'ON' if value_json.pump else 'OFF' }}",
     -1},
    {"binary_sensor", "alarm", "Flow alarm", "", "problem", "",
     "{{ 'ON' if value_json.alarm else 'OFF' }}", -1},
};

std::string NodeId(const std::string& coordinator) {
    return "ktr218_" + IdText(coordinator);
}

Json OriginJson() {
    return Json{{"name", "orlix monitor"}, {"sw_version", kMonitorVersion}};
}

Json AvailabilityJson(const std::vector<std::string>& availability) {
    Json avail = Json::array();
    for (const std::string& topic : availability)
        avail.push_back(Json{{"topic", topic}});
    return avail;
}

// The identifier combines the node with the module key, the same prefix as the entities' unique
// ids. via_device names the node, which is the sole identifier CoordinatorDiscoveryMessages gives
// the coordinator device. The two only meet when coordinator equals that serial.
Json DeviceJson(const std::string& node, const ModuleLabel& label) {
    Json device;
    device["identifiers"] = Json::array({node + "_" + IdText(label.key)});
    device["name"] = label.name;
    device["manufacturer"] = "MERIDAX";
    device["model"] = "KTR218 sampling pump module";
    device["serial_number"] = label.serial;
    device["via_device"] = node;
    return device;
}

// What every entity of a module carries: its id, availability, device and origin.
Json ModuleEntity(const std::string& node, const ModuleLabel& label, const char* field,
                  const char* name, const std::vector<std::string>& availability) {
    Json j;
    j["name"] = name;
    j["unique_id"] = node + "_" + IdText(label.key) + "_" + field;
    j["availability"] = AvailabilityJson(availability);
    // The entity is available only while every listed topic says "online".
    j["availability_mode"] = "all";
    j["device"] = DeviceJson(node, label);
    j["origin"] = OriginJson();
    return j;
}

// For example, "homeassistant", "sensor", "ktr218_C1" and "M5_level" give
// "homeassistant/sensor/ktr218_C1/M5_level/config".
std::string ConfigTopic(const std::string& prefix, const char* component, const std::string& node,
                        const std::string& object) {
    return prefix + "/" + component + "/" + node + "/" + object + "/config";
}

} // namespace

std::vector<std::pair<std::string, std::string>>
DiscoveryMessages(const std::string& prefix, const std::string& coordinator,
                  const ModuleLabel& label, const std::string& stateTopic,
                  const std::vector<std::string>& availability) {
    const std::string node = NodeId(coordinator);
    const std::string object = IdText(label.key);
    std::vector<std::pair<std::string, std::string>> out;
    for (const SensorSpec& s : kSensors) {
        Json j = ModuleEntity(node, label, s.field, s.name, availability);
        j["state_topic"] = stateTopic;
        // With no template of its own, a sensor reads the state member named by its field.
        j["value_template"] = *s.valueTemplate ? std::string(s.valueTemplate)
                                               : std::string("{{ value_json.") + s.field + " }}";
        // Units, classes and precision are sent only when the table has them.
        if (*s.unit) j["unit_of_measurement"] = s.unit;
        if (*s.deviceClass) j["device_class"] = s.deviceClass;
        if (*s.stateClass) j["state_class"] = s.stateClass;
        if (s.precision >= 0) j["suggested_display_precision"] = s.precision;
        out.emplace_back(ConfigTopic(prefix, s.component, node, object + "_" + s.field),
                         JsonText(j));
    }
    return out;
}

std::vector<std::pair<std::string, std::string>>
ControlDiscoveryMessages(const std::string& prefix, const std::string& coordinator,
                         const ModuleLabel& label, const std::string& stateTopic,
                         const std::string& commandTopic,
                         const std::vector<std::string>& availability) {
    const std::string node = NodeId(coordinator);
    const std::string object = IdText(label.key);
    Json power = ModuleEntity(node, label, "power", "Pump power", availability);
    power["command_topic"] = commandTopic;
    // These payloads are the bare ON and OFF that ParseSetCommand accepts.
    power["payload_on"] = "ON";
    power["payload_off"] = "OFF";
    power["state_topic"] = stateTopic;
    power["value_template"] = "{{ 'ON' if value_json.pump else 'OFF' }}";
    power["state_on"] = "ON";
    power["state_off"] = "OFF";
    Json setPoint = ModuleEntity(node, label, "setpoint", "Flow set-point", availability);
    setPoint["command_topic"] = commandTopic;
    // Home Assistant fills {{ value }}, giving {"setpoint": N}, the form ParseSetCommand checks.
    setPoint["command_template"] = "{\"setpoint\": {{ value }}}";
    setPoint["state_topic"] = stateTopic;
    setPoint["value_template"] = "{{ value_json.setPoint }}";
    // The same range ParseSetCommand enforces, so the number entity cannot offer a value it would
    // reject.
    setPoint["min"] = kSetPointMin;
    setPoint["max"] = kSetPointMax;
    setPoint["step"] = kSetPointStep;
    setPoint["mode"] = "box";
    setPoint["unit_of_measurement"] = "mL/s";
    return {{ConfigTopic(prefix, "switch", node, object + "_power"), JsonText(power)},
            {ConfigTopic(prefix, "number", node, object + "_setpoint"), JsonText(setPoint)}};
}

Json BridgeInfoJson(const CoordinatorInfo& c) {
    Json j;
    j["version"] = kMonitorVersion;
    j["coordinator"] = c.serial;
    j["address"] = c.address;
    // -1 means not known yet and is written as null.
    j["typeCode"] = c.typeCode >= 0 ? Json(c.typeCode) : Json(nullptr);
    j["softwareVersion"] = c.softwareVersion >= 0 ? Json(c.softwareVersion) : Json(nullptr);
    j["link"] = c.linkLost ? "lost" : "ok";
    j["poll"] = c.poll;
    j["modules"] = c.modules;
    j["time"] = UtcNow();
    return j;
}

std::vector<std::pair<std::string, std::string>>
CoordinatorDiscoveryMessages(const std::string& prefix, const CoordinatorInfo& c,
                             const std::string& infoTopic, const std::string& bridgeTopic) {
    const std::string node = NodeId(c.serial);
    Json device;
    device["identifiers"] = Json::array({node});
    device["name"] = "KTR218 coordinator " + c.serial;
    device["manufacturer"] = "MERIDAX";
    device["model"] = "KTR218 ZigBee coordinator";
    device["serial_number"] = c.serial;
    if (c.softwareVersion >= 0) device["sw_version"] = std::to_string(c.softwareVersion);
    // hw_version is the low three bits of the type code; for example, 13 gives "5".
    if (c.typeCode >= 0) device["hw_version"] = std::to_string(c.typeCode & 7);
    // Captures device by reference, so it must be complete before the first call; each entity gets
    // a copy.
    auto entity = [&](const char* field, const char* name) {
        Json j;
        j["name"] = name;
        j["unique_id"] = node + "_" + field;
        j["state_topic"] = infoTopic;
        j["availability_topic"] = bridgeTopic;
        j["entity_category"] = "diagnostic";
        j["device"] = device;
        j["origin"] = OriginJson();
        return j;
    };
    Json modules = entity("modules", "Modules");
    modules["value_template"] = "{{ value_json.modules }}";
    modules["state_class"] = "measurement";
    modules["suggested_display_precision"] = 0;
    Json link = entity("link", "Link");
    // Any link text other than "ok" shows as disconnected.
    link["value_template"] = "{{ 'ON' if value_json.link == 'ok' else 'OFF' }}";
    link["device_class"] = "connectivity";
    return {{ConfigTopic(prefix, "sensor", node, "modules"), JsonText(modules)},
            {ConfigTopic(prefix, "binary_sensor", node, "link"), JsonText(link)}};
}

// A module's sampling run for Home Assistant: its state, volume and what is left as sensors on
// the run topic, and a button that stops it.
std::vector<std::pair<std::string, std::string>>
RunDiscoveryMessages(const std::string& prefix, const std::string& coordinator,
                     const ModuleLabel& label, const std::string& runTopic,
                     const std::vector<std::string>& availability) {
    const std::string node = NodeId(coordinator);
    const std::string object = IdText(label.key);
    struct RunSensor {
        const char* component;
        const char* field;
        const char* name;
        const char* unit;
        const char* valueTemplate;
    };
    const RunSensor sensors[] = {
        {"sensor", "run_state", "Run state", "", "{{ value_json.state }}"},
        {"sensor", "run_volume", "Run volume", "L", "{{ value_json.volume_l }}"},
        {"sensor", "run_remaining", "Run remaining", "", "{{ value_json.remaining }}"},
        {"button", "run_stop", "Stop the run", "", ""},
    };
    // Built once for all four entities, like AvailabilityJson does.
    Json avail = Json::array();
    for (const std::string& topic : availability)
        avail.push_back(Json{{"topic", topic}});
    std::vector<std::pair<std::string, std::string>> out;
    for (const RunSensor& s : sensors) {
        Json j;
        j["name"] = s.name;
        // The same unique_id form as ModuleEntity, so all of a module's ids share one prefix.
        j["unique_id"] = node + "_" + object + "_" + s.field;
        if (*s.valueTemplate) {
            j["state_topic"] = runTopic;
            j["value_template"] = s.valueTemplate;
        } else {
            // The button has no state. It publishes {"stop": true} on the run topic's /set.
            j["command_topic"] = runTopic + "/set";
            j["payload_press"] = R"({"stop": true})";
        }
        if (*s.unit) j["unit_of_measurement"] = s.unit;
        j["availability"] = avail;
        j["availability_mode"] = "all";
        j["device"] = DeviceJson(node, label);
        j["origin"] = OriginJson();
        // The same layout as ConfigTopic: prefix, component, node, object and field, then /config.
        out.emplace_back(prefix + "/" + s.component + "/" + node + "/" + object + "_" + s.field +
                             "/config",
                         JsonText(j));
    }
    return out;
}
