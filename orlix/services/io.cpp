// I/O access in the binary frame (hex2/hex4 characters, upper case as sent):
//
//   read   FF FF 00 | addr | 46 | start hex4 | count hex2 | 89 | 01
//          00 | addr | count values hex2 | 0x82 + 2 count | 01
//   write  FF FF 00 | addr | 47 | start hex4 | count hex2 | count values hex2 |
//          low 8 bits of 0x89 + 2 count | 01
//          00 | addr | 82 | 01
//
// The reply's length byte fits only up to count 62: a longer read always ends with 3.

#include "orlix/services/io.h"

#include "orlix/link/result.h"
#include "orlix/link/transport.h"
#include "orlix/services/binframe.h"
#include "platform/text.h"

namespace {

bool ArgumentsValid(unsigned char address, int start, int count) {
    return address >= 2 && count >= 1 && count <= 255 && start >= 0 && start <= 0xFFFF;
}

// Begins the frame and sends start hex4 and count hex2 in one write.
int SendHeader(unsigned char address, int code, int start, int count) {
    int result = Orlix_RozpocznijRamkeBinarna(address, code);
    if (result != ORLIX_OK) return result;
    char fields[6];
    PutHexDigits(fields, 4, static_cast<unsigned>(start));
    PutHexDigits(fields + 4, 2, static_cast<unsigned>(count));
    Orlix_ZapiszDaneRamkiBinarnej(fields, 6);
    return ORLIX_OK;
}

// Each value's two characters; one that does not decode stores 0 and the reply goes on
// (a time-out shows at the length byte).
void ReceiveValues(int count, unsigned char* buffer) {
    for (int i = 0; i < count; ++i) {
        char chars[3];
        Orlix_ComRd(chars, 2);
        uint64_t value = 0;
        ParseHexDigits(chars, 2, &value);
        buffer[i] = static_cast<unsigned char>(value);
    }
}

} // namespace

int Orlix_PodWeWy(unsigned char address, int start, int count, unsigned char* buffer) {
    if (!ArgumentsValid(address, start, count) || !buffer) return ORLIX_BAD_ARGUMENT;
    int result = SendHeader(address, 0x46, start, count);
    if (result == ORLIX_OK) result = Orlix_ZakonczRamkeBinarna(Orlix_DlugoscRamkiBinarnej(6));
    if (result == ORLIX_OK) result = Orlix_OdbierzPoczatekRamkiBinarnej(address);
    if (result != ORLIX_OK) return result;
    ReceiveValues(count, buffer);
    return Orlix_OdbierzKoniecRamkiBinarnej(0x82 + 2 * count);
}

int Orlix_ZapWeWy(unsigned char address, int start, int count, const unsigned char* data) {
    if (!ArgumentsValid(address, start, count) || !data) return ORLIX_BAD_ARGUMENT;
    int result = SendHeader(address, 0x47, start, count);
    if (result != ORLIX_OK) return result;
    for (int i = 0; i < count; ++i) {
        char chars[2];
        PutHexDigits(chars, 2, data[i]);
        Orlix_ZapiszDaneRamkiBinarnej(chars, 2);
    }
    result = Orlix_ZakonczRamkeBinarna(Orlix_DlugoscRamkiBinarnej(6 + 2 * count));
    if (result != ORLIX_OK) return result;
    return Orlix_OdbierzPotwierdzenie(address);
}
