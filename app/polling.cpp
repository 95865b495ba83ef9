// The polling timer and the record service. Every tick makes sure the instrument at
// the coordinator's address is a KTR218, then drains its record queue; the record's
// layout and its decoding live with the coordinator's commands (coordinator/record.h).
#include "app/app.h"
#include "coordinator/ktr218.h"
#include "orlix/services/identify.h"
#include "platform/userint.h"

namespace {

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
    return KTR218_DecodeRecord(record, out);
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
