// The polling timer and the record service. Every tick makes sure the instrument at
// the coordinator's address is a KTR218, then drains its record queue.
//
// Record (188 hex characters, positions from 0):
//   4-19 identity (64 bits, MSB first)   20-23 network address (low byte first)
//   50-51 level   58-59 status (bit 0: pump on)
//   66-97 four flow readings   98-105 set-point   106-113 aux 1   114-121 aux 2
//   (each reading a single-precision bit pattern, MSB first)
#include "app/app.h"
#include "coordinator/ktr218.h"
#include "orlix/services/identify.h"
#include "platform/userint.h"

#include <cstring>

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads n hex digits at text[pos]; false when one of them is not a hex digit.
bool ReadHex(const char* text, int pos, int n, uint64_t* value) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) {
        int d = HexDigit(text[pos + i]);
        if (d < 0) return false;
        v = (v << 4) | static_cast<uint64_t>(d);
    }
    *value = v;
    return true;
}

bool ReadFloat(const char* text, int pos, float* value) {
    uint64_t bits = 0;
    if (!ReadHex(text, pos, 8, &bits)) return false;
    uint32_t b32 = static_cast<uint32_t>(bits);
    std::memcpy(value, &b32, sizeof *value);
    return true;
}

// Runs one step of a tick up to five times, at once one after another.
template <typename Step> int Retry(Step step) {
    int result;
    RetryCount = 0;
    do {
        result = step();
        ++RetryCount;
    } while (result != 0 && RetryCount < KTR218_MAX_ATTEMPTS);
    return result;
}

int FindSlot(uint64_t identity) {
    for (int i = 0; i < DEVICE_LIST_SIZE; ++i) {
        const DeviceSlot& s = DeviceList[i];
        if (s.used && ((static_cast<uint64_t>(s.identityHigh) << 32) | s.identityLow) == identity)
            return i;
    }
    return -1;
}

} // namespace

int Fun_DecodeRecord(const char* record, DecodedRecord* out) {
    if (std::strlen(record) < KTR218_RECORD_LEN) return -1;
    uint64_t lo = 0, hi = 0, level = 0, status = 0;
    float r[4];
    bool ok = ReadHex(record, 4, 16, &out->identity) && ReadHex(record, 20, 2, &lo) &&
              ReadHex(record, 22, 2, &hi) && ReadHex(record, 50, 2, &level) &&
              ReadHex(record, 58, 2, &status) && ReadFloat(record, 66, &r[0]) &&
              ReadFloat(record, 74, &r[1]) && ReadFloat(record, 82, &r[2]) &&
              ReadFloat(record, 90, &r[3]) && ReadFloat(record, 98, &out->setPoint) &&
              ReadFloat(record, 106, &out->aux1) && ReadFloat(record, 114, &out->aux2);
    if (!ok) return -1;
    out->networkAddress = static_cast<uint16_t>(lo | (hi << 8));
    out->level = static_cast<unsigned char>(level);
    out->status = static_cast<unsigned char>(status);
    float sum = r[0] + r[1];
    sum = sum + r[2];
    sum = sum + r[3];
    out->flowRate = sum * 0.25f;
    return 0;
}

void Fun_RecivedRecordService(const char* record) {
    DecodedRecord rec;
    if (Fun_DecodeRecord(record, &rec) != 0) return;
    int slot = FindSlot(rec.identity);
    if (slot < 0)
        slot = Fun_AddDeviceToList(static_cast<uint32_t>(rec.identity),
                                   static_cast<uint32_t>(rec.identity >> 32));
    // With every slot taken, records of further modules are dropped.
    if (slot < 0) return;
    Fun_AddValuesToPrevScr(slot, rec.status, rec.networkAddress, rec.flowRate, rec.setPoint,
                           rec.aux1, rec.aux2, rec.level);
}

int CbkFun_MainTimer(int, int, int event, void*, int, int) {
    if (event != EVENT_TIMER_TICK) return 0;
    int code = 0;
    if (Retry([&] { return Orlix_PrzedstawSie(CoordinatorAddress, &code); }) != 0) return 0;
    if ((code & KTR218_TYPE_MASK) != KTR218_TYPE_CODE) return 0;
    int count = 0;
    if (Retry([&] { return KTR218_GetSizeOfFIFO(CoordinatorAddress, &count); }) != 0) return 0;
    char record[KTR218_RECORD_LEN + 1];
    for (int i = 0; i < count; ++i) {
        if (Retry([&] { return KTR218_GetRecord(CoordinatorAddress, record); }) == 0)
            Fun_RecivedRecordService(record);
    }
    return 0;
}
