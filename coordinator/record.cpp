// The coordinator's record: 188 characters, every field hexadecimal digits (either case).
// Positions count from 0.
//
//     0-1    -                  2-3    -
//     4-19   module identity, 64 bits, most significant digit first; its characters
//            10-11 8-9 6-7 4-5, in that order, are the module's serial number text
//    20-23   module network address, 16 bits, low byte first (20-21 low, 22-23 high)
//    24-45   -
//    46-49   16 bits, low byte first (not used)
//    50-51   level, percent (0 to 255 as sent)
//    52-53   8 bits (not used)      54-57   -
//    58-59   module status, bit 0: the pump is on
//    60-63   16 bits (not used)     64-65   8 bits (not used)
//    66-73   flow reading 1   -+
//    74-81   flow reading 2    |  each the 32 bits of an IEEE 754 single-precision
//    82-89   flow reading 3    |  number, most significant digit first
//    90-97   flow reading 4   -+
//    98-105  flow-rate set-point     (single precision, as above)
//   106-113  auxiliary value 1       (single precision, as above)
//   114-121  auxiliary value 2       (single precision, as above)
//   122-187  -
//
// Only the fields of the table below are checked: a bad digit elsewhere does not matter.

#include "coordinator/record.h"

#include "platform/text.h"

#include <bit>
#include <cstring>

namespace {

enum FieldKind {
    HEX,           // unsigned, most significant digit first
    HEX_LOW_FIRST, // two bytes, low byte first
    REAL,          // single-precision bit pattern, most significant digit first
};

struct Field {
    int position;
    int width;
    FieldKind kind;
};

enum FieldId {
    IDENTITY,
    NETWORK_ADDRESS,
    LEVEL,
    STATUS,
    READING_1, // READING_1 + i is reading i + 1
    SET_POINT = READING_1 + 4,
    AUX_1,
    AUX_2,
    FIELD_COUNT
};

// One field per line, in the order of FieldId.
// clang-format off
constexpr Field kFields[FIELD_COUNT] = {
    {4,   16, HEX},           // identity
    {20,  4,  HEX_LOW_FIRST}, // network address
    {50,  2,  HEX},           // level
    {58,  2,  HEX},           // status
    {66,  8,  REAL},          // flow reading 1
    {74,  8,  REAL},          // flow reading 2
    {82,  8,  REAL},          // flow reading 3
    {90,  8,  REAL},          // flow reading 4
    {98,  8,  REAL},          // flow-rate set-point
    {106, 8,  REAL},          // auxiliary value 1
    {114, 8,  REAL},          // auxiliary value 2
};
// clang-format on

bool ReadField(const char* record, const Field& f, uint64_t* value) {
    const char* at = record + f.position;
    if (f.kind != HEX_LOW_FIRST) return ParseHexDigits(at, f.width, value);
    uint64_t low = 0, high = 0;
    if (!ParseHexDigits(at, 2, &low) || !ParseHexDigits(at + 2, 2, &high)) return false;
    *value = low | (high << 8);
    return true;
}

void PutField(char* record, const Field& f, uint64_t value) {
    char* at = record + f.position;
    if (f.kind != HEX_LOW_FIRST) return PutHexDigits(at, f.width, value);
    PutHexDigits(at, 2, value & 0xFF);
    PutHexDigits(at + 2, 2, value >> 8);
}

float Real(uint64_t bits) {
    return std::bit_cast<float>(static_cast<uint32_t>(bits));
}

uint64_t Bits(float value) {
    return std::bit_cast<uint32_t>(value);
}

void FromRaw(const uint64_t raw[FIELD_COUNT], KTR218Record* out) {
    out->identity = raw[IDENTITY];
    out->networkAddress = static_cast<uint16_t>(raw[NETWORK_ADDRESS]);
    out->level = static_cast<unsigned char>(raw[LEVEL]);
    out->status = static_cast<unsigned char>(raw[STATUS]);
    for (int i = 0; i < 4; ++i)
        out->readings[i] = Real(raw[READING_1 + i]);
    out->flowRate = KTR218_FlowRate(out->readings);
    out->setPoint = Real(raw[SET_POINT]);
    out->aux1 = Real(raw[AUX_1]);
    out->aux2 = Real(raw[AUX_2]);
}

void ToRaw(const KTR218Record* in, uint64_t raw[FIELD_COUNT]) {
    raw[IDENTITY] = in->identity;
    raw[NETWORK_ADDRESS] = in->networkAddress;
    raw[LEVEL] = in->level;
    raw[STATUS] = in->status;
    for (int i = 0; i < 4; ++i)
        raw[READING_1 + i] = Bits(in->readings[i]);
    raw[SET_POINT] = Bits(in->setPoint);
    raw[AUX_1] = Bits(in->aux1);
    raw[AUX_2] = Bits(in->aux2);
}

} // namespace

int KTR218_DecodeRecord(const char* record, KTR218Record* out) {
    if (record == nullptr || out == nullptr) return -1;
    if (std::memchr(record, '\0', KTR218_RECORD_LEN) != nullptr) return -1; // short
    uint64_t raw[FIELD_COUNT];
    for (int id = 0; id < FIELD_COUNT; ++id)
        if (!ReadField(record, kFields[id], &raw[id])) return -1;
    FromRaw(raw, out);
    return 0;
}

float KTR218_FlowRate(const float readings[4]) {
    float sum = readings[0] + readings[1];
    sum = sum + readings[2];
    sum = sum + readings[3];
    return sum * 0.25f;
}

void KTR218_EncodeRecord(const KTR218Record* in, char record[KTR218_RECORD_LEN + 1]) {
    std::memset(record, '0', KTR218_RECORD_LEN);
    record[KTR218_RECORD_LEN] = '\0';
    uint64_t raw[FIELD_COUNT];
    ToRaw(in, raw);
    for (int id = 0; id < FIELD_COUNT; ++id)
        PutField(record, kFields[id], raw[id]);
}

void KTR218_MakeSerialText(uint64_t identity, char serialText[9]) {
    for (int i = 0; i < 4; ++i)
        PutHexDigits(serialText + 2 * i, 2, identity >> (32 + 8 * i));
    serialText[8] = '\0';
}
