/*
 * Produces 188-character hex records for the tests: a string of '0' characters with each value
 * written at its fixed offset, optionally lower-cased as a whole.
 */
#pragma once
// Builds coordinator records the way the coordinator lays them out.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace apptest {

struct RecordFields {
    uint64_t identity = 0x0123456789ABCDEFull;
    uint16_t networkAddress = 0x1234;
    unsigned level = 50;
    unsigned status = 1;
    float flows[4] = {10.0f, 10.0f, 10.0f, 10.0f};
    float setPoint = 10.0f;
    float aux1 = 21.5f;
    float aux2 = 3.7f;
};

// The float's bit pattern as eight upper-case hex digits, so 10.0f gives 41200000.
inline std::string Hex8(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    char s[9];
    std::snprintf(s, sizeof s, "%08X", bits);
    return s;
}

inline std::string MakeRecord(const RecordFields& r, bool lowerCase = false) {
    std::string rec(188, '0');
    auto put = [&](size_t pos, const std::string& s) { rec.replace(pos, s.size(), s); };
    char buf[32];
    std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(r.identity));
    put(4, buf);
    // The network address goes low byte first, so 0x1234 becomes 3412.
    std::snprintf(buf, sizeof buf, "%02X%02X", r.networkAddress & 0xFF, r.networkAddress >> 8);
    put(20, buf);
    std::snprintf(buf, sizeof buf, "%02X", r.level);
    put(50, buf);
    std::snprintf(buf, sizeof buf, "%02X", r.status);
    put(58, buf);
    for (int i = 0; i < 4; ++i)
        put(66 + 8 * i, Hex8(r.flows[i]));
    put(98, Hex8(r.setPoint));
    put(106, Hex8(r.aux1));
    put(114, Hex8(r.aux2));
    // The marker and the constant run at 24..49 are written last, and the run ends just before the
    // level at 50.
    put(0, "A5");
    put(24, "FFEEDDCCBBAA99887766554433");
    if (lowerCase)
        for (char& c : rec)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return rec;
}

} // namespace apptest
