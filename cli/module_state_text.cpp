/*
 * Builds a module's state text without a JSON object, member for member as ModuleStateJson writes
 * it. ModuleStateHead takes the naming members once from ModuleStateJson's own output.
 * AppendModuleStateTail then appends the record's members in the same order, with the same number
 * format, into the caller's buffer. Each key literal already carries its leading comma, quotes and
 * colon, so the Put helpers only add the value. UtcTextTo formats a time into a fixed buffer, and
 * UtcText uses it too.
 */
#include "cli/module_state_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

void Put(std::string* out, const char* text) {
    out->append(text);
}

// A number as nlohmann's serializer writes a double: the same digits, "null" when not finite.
void PutReal(std::string* out, const char* key, double v) {
    out->append(key);
    if (!std::isfinite(v)) return Put(out, "null");
    char text[64];
    char* end = nlohmann::detail::to_chars(text, text + sizeof text, v);
    out->append(text, end);
}

// std::to_chars gives plain decimal digits; 32 bytes hold any 64-bit integer with its sign.
template <typename Integer> void PutInteger(std::string* out, const char* key, Integer v) {
    out->append(key);
    char text[32];
    auto r = std::to_chars(text, text + sizeof text, v);
    out->append(text, r.ptr);
}

void PutBool(std::string* out, const char* key, bool v) {
    out->append(key);
    Put(out, v ? "true" : "false");
}

} // namespace

// Serializes a state object for a default module with only the identity set, then cuts out the
// text between the opening brace and ",\"time\":". Quotes inside string values are escaped as \",
// so that pattern only matches the real "time" member. Returns empty if it is not found.
std::string ModuleStateHead(const std::string& coordinator, uint64_t identity,
                            const ModuleLabel& label) {
    PumpModule m;
    m.identity = identity;
    // The members before "time" keep their order in the object's text.
    const std::string whole = JsonText(ModuleStateJson(coordinator, m, label));
    const std::size_t time = whole.find(",\"time\":");
    return time == std::string::npos ? std::string() : whole.substr(1, time - 1);
}

void AppendModuleStateTail(std::string* out, const PumpModule& m, double lastWall) {
    const KTR218Record& r = m.last;
    char time[32];
    int n = UtcTextTo(lastWall, time);
    Put(out, ",\"time\":\"");
    out->append(time, static_cast<std::size_t>(n));
    out->push_back('"');
    // Widened to unsigned, so PutInteger writes these narrow fields as plain decimal numbers.
    PutInteger(out, ",\"address\":", unsigned{r.networkAddress});
    PutReal(out, ",\"flowRate\":", r.flowRate);
    PutReal(out, ",\"setPoint\":", r.setPoint);
    PutInteger(out, ",\"level\":", unsigned{r.level});
    PutInteger(out, ",\"status\":", unsigned{r.status});
    // Pump state comes from the model's pumpOn(), not from a record field.
    PutBool(out, ",\"pump\":", m.pumpOn());
    PutReal(out, ",\"aux1\":", r.aux1);
    PutReal(out, ",\"aux2\":", r.aux2);
    PutReal(out, ",\"volumeLitres\":", m.volumeLitres);
    PutReal(out, ",\"runSeconds\":", m.runSeconds);
    PutBool(out, ",\"alarm\":", m.alarm);
    PutBool(out, ",\"stale\":", m.stale);
    PutInteger(out, ",\"records\":", m.records);
}

int UtcTextTo(double wallSeconds, char text[32]) {
    // Rounds to whole milliseconds before splitting, so 1.9996 s becomes 2000 ms and is written as
    // second 02 with .000, never as .1000.
    long long millis = std::llround(wallSeconds * 1000.0);
    std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    std::tm utc{};
#ifdef _WIN32
    // The two functions take their arguments in opposite order.
    gmtime_s(&utc, &seconds);
#else
    gmtime_r(&seconds, &utc);
#endif
    int n = std::snprintf(text, 32, "%04d-%02d-%02dT%02d:%02d:%02d.%03lldZ", utc.tm_year + 1900,
                          utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                          millis % 1000);
    // Returns 0 on an error and 31 if the text was cut off. A normal result is 24 characters, as
    // in 2024-05-01T12:00:00.123Z.
    return n < 0 ? 0 : n >= 32 ? 31 : n;
}
