// Firmware upgrade loader commands, all in the text frame:
//
//   0C  -                                   answer: any text with an O and later a K
//   10  -                                   reply without fields
//   11  -                                   reply without fields
//   12  offset hex4 | count hex2 | count bytes hex2      reply without fields
//   13  FLASH address hex4                               reply without fields

#include "orlix/services/loader.h"

#include "orlix/link/frame.h"
#include "orlix/link/transport.h"
#include "orlix/services/command.h"

#include <cstdlib>

namespace {

// The O and the K are awaited within one deadline: the link's time-out plus the time the
// line needs for the command's echo and an answer as long as the relay carries. A line that
// keeps talking without them gives up at that deadline.
constexpr int kLongestAnswer = 2 * (3 + 8 + 2 + 1) + 1024;

// The tag drawn as every text-frame command draws it (the test's source, or rand()).
int DrawTag(void) {
    OrlixTagSource source = Orlix_UstawZrodloZnacznikow(nullptr);
    Orlix_UstawZrodloZnacznikow(source);
    return (source ? source() : std::rand()) & 0xFF;
}

// Reads until letter arrives; 3 on a time-out (the answer's deadline included).
int ReadUntil(char letter) {
    for (;;) {
        int byte = Orlix_ComRdByte();
        if (Orlix_BladLacza == ORLIX_ERR_TIMEOUT || Orlix_LaczeUtracone()) return ORLIX_NO_REPLY;
        if (static_cast<char>(byte) == letter) return ORLIX_OK;
    }
}

// The request text of a buffer write: offset, count and the data as hex2 each, after the
// 8 fixed characters of the frame.
int BufferWriteFields(int offset, int count, const unsigned char* data, char* chars) {
    static const char kDigits[] = "0123456789ABCDEF";
    int n = 0;
    for (int shift = 12; shift >= 0; shift -= 4)
        chars[n++] = kDigits[(offset >> shift) & 0xF];
    chars[n++] = kDigits[(count >> 4) & 0xF];
    chars[n++] = kDigits[count & 0xF];
    for (int i = 0; i < count; ++i) {
        chars[n++] = kDigits[data[i] >> 4];
        chars[n++] = kDigits[data[i] & 0xF];
    }
    chars[n] = '\0';
    return n;
}

} // namespace

int Orlix_UruchomUpgradeLoader(unsigned char address) {
    // The command goes out like any other, piece by piece; its answer is no reply frame.
    Orlix_FlushOutQ();
    if (Orlix_BladLacza != ORLIX_ERR_NONE) return ORLIX_SEND_ERROR;
    Orlix_FlushInQ();
    if (Orlix_BladLacza != ORLIX_ERR_NONE) return ORLIX_SEND_ERROR;
    char text[ORLIX_TEXT_SIZE];
    int result = Orlix_UtworzIWyslijStalaCzesc1Rozkazu(address, DrawTag(), 0x0C, text);
    if (result == ORLIX_OK) result = Orlix_UtworzIWyslijStalaCzesc2Rozkazu(text);
    if (result != ORLIX_OK) return result;
    Orlix_ComWrtByte(0x01);
    if (Orlix_BladLacza != ORLIX_ERR_NONE) return ORLIX_SEND_ERROR;
    OrlixReplyDeadline answer(kLongestAnswer);
    result = ReadUntil('O');
    if (result == ORLIX_OK) result = ReadUntil('K');
    return result;
}

int Orlix_UruchomUpgradeLoaderL2(unsigned char address) {
    return Orlix_Rozkaz(address, 0x10, {}, {});
}

int Orlix_ZamknijUpgradeLoaderL2(unsigned char address) {
    return Orlix_Rozkaz(address, 0x11, {}, {});
}

int Orlix_ZapiszDoBuforaPamieciFLASHUL2(unsigned char address, int offset, int count,
                                        const unsigned char* data) {
    if (count < 0 || count > 255 || (count > 0 && !data)) return ORLIX_BAD_ARGUMENT;
    char chars[6 + 2 * 255 + 1];
    int n = BufferWriteFields(offset, count, data, chars);
    return Orlix_Rozkaz(address, 0x12, {{ORLIX_FIELD_TEXT, n, chars, nullptr}}, {});
}

int Orlix_ZapiszBuforDoPamieciFLASHUL2(unsigned char address, int flashAddress) {
    const int low16 = flashAddress & 0xFFFF;
    return Orlix_Rozkaz(address, 0x13, {{ORLIX_FIELD_HEX4, 0, &low16, nullptr}}, {});
}
