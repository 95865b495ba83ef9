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

#include "orlix/link/frame.h"

namespace {

int Run(unsigned address, int code, const OrlixField* request, int requestCount,
        const OrlixField* reply, int replyCount, double replyDelay = 0.0) {
    const OrlixCommand command = {static_cast<unsigned char>(address & 0xFF),
                                  code,
                                  request,
                                  requestCount,
                                  reply,
                                  replyCount,
                                  replyDelay};
    return Orlix_WykonajRozkaz(&command);
}

bool IsSelector(char selector) {
    return selector == 'A' || selector == 'B';
}

} // namespace

int KTR218_GetSizeOfFIFO(unsigned address, int* count) {
    const OrlixField reply[] = {{ORLIX_FIELD_HEX4, 0, nullptr, count}};
    return Run(address, 0x81, nullptr, 0, reply, 1);
}

// The record is passed on undecoded: 188 characters and a NUL.
int KTR218_GetRecord(unsigned address, char* record) {
    const OrlixField reply[] = {{ORLIX_FIELD_TEXT, KTR218_RECORD_LEN, nullptr, record}};
    return Run(address, 0x82, nullptr, 0, reply, 1);
}

int KTR218_SendSetPowerOnOff(unsigned address, int moduleAddress, char state) {
    const char stateText[2] = {state, '\0'};
    const OrlixField request[] = {{ORLIX_FIELD_HEX4, 0, &moduleAddress, nullptr},
                                  {ORLIX_FIELD_TEXT, 1, stateText, nullptr}};
    return Run(address, 0x83, request, 2, nullptr, 0);
}

int KTR218_RdLLong(unsigned address, char selector, uint64_t* value) {
    if (!IsSelector(selector)) return ORLIX_BAD_ARGUMENT;
    const unsigned char code = static_cast<unsigned char>(selector);
    const OrlixField request[] = {{ORLIX_FIELD_HEX2, 0, &code, nullptr}};
    const OrlixField reply[] = {{ORLIX_FIELD_HEX16, 0, nullptr, value}};
    return Run(address, 0x84, request, 1, reply, 1);
}

// The coordinator needs a moment to store the value before it answers.
int KTR218_WrLLong(unsigned address, char selector, uint64_t value) {
    if (!IsSelector(selector)) return ORLIX_BAD_ARGUMENT;
    const unsigned char code = static_cast<unsigned char>(selector);
    const OrlixField request[] = {{ORLIX_FIELD_HEX2, 0, &code, nullptr},
                                  {ORLIX_FIELD_HEX16, 0, &value, nullptr}};
    return Run(address, 0x85, request, 2, nullptr, 0, 0.01);
}

int KTR218_SendSetPointDouble(unsigned address, int moduleAddress, double value) {
    const OrlixField request[] = {{ORLIX_FIELD_HEX4, 0, &moduleAddress, nullptr},
                                  {ORLIX_FIELD_REAL, 0, &value, nullptr}};
    return Run(address, 0x86, request, 2, nullptr, 0);
}
