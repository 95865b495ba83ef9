// The coordinator's record codec: the input is the record text as a C string (a record
// is 188 characters; anything else must be refused). What decodes must encode back alike.
#include "coordinator/record.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> text(data, data + size); // exactly the input and its NUL, for ASan
    text.push_back('\0');
    KTR218Record record;
    if (KTR218_DecodeRecord(text.data(), &record) != 0) return 0;
    char again[KTR218_RECORD_LEN + 1];
    KTR218_EncodeRecord(&record, again);
    KTR218Record twice;
    if (KTR218_DecodeRecord(again, &twice) != 0 || twice.identity != record.identity ||
        twice.networkAddress != record.networkAddress || twice.level != record.level ||
        twice.status != record.status ||
        std::memcmp(twice.readings, record.readings, sizeof record.readings) != 0)
        std::abort(); // a decoded record that does not survive its own encoding
    char serial[9];
    KTR218_MakeSerialText(record.identity, serial);
    return 0;
}
