// The KTR218 coordinator's own commands, each one text-frame exchange:
//
//   code  request                          reply
//   81    -                                count hex4 (records waiting)
//   82    -                                record, 188 characters
//   83    module hex4, state text1         -
//   84    selector hex2 ('A' 41, 'B' 42)   value, 16 hex digits
//   85    selector hex2, value 16 hex      -
//   86    module hex4, set-point hex8      -   (single-precision bits)

#include "coordinator/ktr218.h"

#include "orlix/services/command.h"

namespace {

// The coordinator's address goes out as its low 8 bits.
unsigned char Low8(unsigned address) {
    return static_cast<unsigned char>(address & 0xFF);
}

bool IsSelector(char selector) {
    return selector == 'A' || selector == 'B';
}

} // namespace

int KTR218_GetSizeOfFIFO(unsigned address, int* count) {
    return Orlix_Rozkaz(Low8(address), 0x81, {}, {{ORLIX_FIELD_HEX4, 0, nullptr, count}});
}

// The record is passed on undecoded: 188 characters and a NUL.
int KTR218_GetRecord(unsigned address, char* record) {
    return Orlix_Rozkaz(Low8(address), 0x82, {},
                        {{ORLIX_FIELD_TEXT, KTR218_RECORD_LEN, nullptr, record}});
}

int KTR218_SendSetPowerOnOff(unsigned address, int moduleAddress, char state) {
    const char stateText[2] = {state, '\0'};
    return Orlix_Rozkaz(
        Low8(address), 0x83,
        {{ORLIX_FIELD_HEX4, 0, &moduleAddress, nullptr}, {ORLIX_FIELD_TEXT, 1, stateText, nullptr}},
        {});
}

int KTR218_RdLLong(unsigned address, char selector, uint64_t* value) {
    if (!IsSelector(selector)) return ORLIX_BAD_ARGUMENT;
    const unsigned char code = static_cast<unsigned char>(selector);
    return Orlix_Rozkaz(Low8(address), 0x84, {{ORLIX_FIELD_HEX2, 0, &code, nullptr}},
                        {{ORLIX_FIELD_HEX16, 0, nullptr, value}});
}

// The coordinator needs a moment to store the value before it answers.
int KTR218_WrLLong(unsigned address, char selector, uint64_t value) {
    if (!IsSelector(selector)) return ORLIX_BAD_ARGUMENT;
    const unsigned char code = static_cast<unsigned char>(selector);
    return Orlix_Rozkaz(
        Low8(address), 0x85,
        {{ORLIX_FIELD_HEX2, 0, &code, nullptr}, {ORLIX_FIELD_HEX16, 0, &value, nullptr}}, {}, 0.01);
}

int KTR218_SendSetPointDouble(unsigned address, int moduleAddress, double value) {
    return Orlix_Rozkaz(
        Low8(address), 0x86,
        {{ORLIX_FIELD_HEX4, 0, &moduleAddress, nullptr}, {ORLIX_FIELD_REAL, 0, &value, nullptr}},
        {});
}
