// The binary frame: request writer and reply reader shared by the password, NOP and I/O
// commands. Every reply byte is read with Orlix_ComRdByte and compared as 0..255; a
// time-out (-99) after any read ends the reply with 3, other link errors are not looked at.

#include "orlix/services/binframe.h"

#include "orlix/link/frame.h"
#include "orlix/link/transport.h"
#include "platform/utility.h"

#include <initializer_list>

namespace {

// A serial port's output queue drains at the line's pace; a queue that never drains (a
// port nobody reads) is not waited on for longer than this.
constexpr double kDrainLimitSeconds = 5.0;

int g_bytesWritten = 0; // of the frame being written, FF FF 00 included

// The reply is read within one deadline: the link's time-out plus the time the line needs
// for the request leaving and the longest reply, an I/O read of 255 cells (00, address,
// 510 characters, length byte, 01). The start of the reply sets it, its end lifts it.
constexpr int kLongestBinaryExchange = 2 * (2 + 2 * 255 + 2 + 6);
int g_ownsReplyDeadline = 0;

void EndReply(void) {
    if (g_ownsReplyDeadline) Orlix_ZakonczOdpowiedz();
    g_ownsReplyDeadline = 0;
}

int Flush(int (*flush)(void)) {
    flush();
    return Orlix_BladLacza != ORLIX_ERR_NONE ? ORLIX_SEND_ERROR : ORLIX_OK;
}

void WaitForOutputDrained(void) {
    double start = Timer();
    while (Orlix_GetOutQLen() > 0 && Timer() - start < kDrainLimitSeconds)
        Delay(0.001);
}

// Reads back what an echoing line returns of the frame so far; the result does not matter.
void ConsumeEcho(void) {
    if (!Orlix_JestLiniaSzeregowa() || Orlix_JestEcho != 1) return;
    char echo[300];
    for (int left = g_bytesWritten; left > 0;) {
        int n = left < 256 ? left : 256;
        if (Orlix_ComRd(echo, n) != n) return;
        left -= n;
    }
}

// One reply byte as 0..255, or -1 on a time-out.
int ReadReplyByte(void) {
    int byte = Orlix_ComRdByte();
    if (Orlix_BladLacza == ORLIX_ERR_TIMEOUT) return -1;
    return byte & 0xFF;
}

// expected may lie beyond 0xFF (the length byte of a long I/O read): it never matches.
int ExpectByte(int expected) {
    int byte = ReadReplyByte();
    return byte == expected ? ORLIX_OK : ORLIX_NO_REPLY;
}

} // namespace

int Orlix_DlugoscRamkiBinarnej(int dataBytes) {
    return (0x80 + 3 + dataBytes) & 0xFF;
}

int Orlix_RozpocznijRamkeBinarna(unsigned char address, int code) {
    if (Flush(Orlix_FlushOutQ) != ORLIX_OK || Flush(Orlix_FlushInQ) != ORLIX_OK)
        return ORLIX_SEND_ERROR;
    for (int byte : {0xFF, 0xFF, 0x00, static_cast<int>(address), code & 0xFF})
        Orlix_ComWrtByte(byte);
    g_bytesWritten = 5;
    return ORLIX_OK;
}

void Orlix_ZapiszDaneRamkiBinarnej(const char* data, int count) {
    if (count <= 0) return;
    Orlix_ComWrt(data, count);
    g_bytesWritten += count;
}

int Orlix_ZakonczRamkeBinarna(int lengthByte) {
    Orlix_ComWrtByte(lengthByte & 0xFF);
    ++g_bytesWritten;
    WaitForOutputDrained();
    ConsumeEcho();
    if (Flush(Orlix_FlushInQ) != ORLIX_OK) return ORLIX_SEND_ERROR;
    Orlix_ComWrtByte(0x01);
    return ORLIX_OK;
}

int Orlix_WyslijRamkeBinarna(unsigned char address, int code, const char* data, int count) {
    int result = Orlix_RozpocznijRamkeBinarna(address, code);
    if (result != ORLIX_OK) return result;
    Orlix_ZapiszDaneRamkiBinarnej(data, count);
    return Orlix_ZakonczRamkeBinarna(Orlix_DlugoscRamkiBinarnej(count));
}

// Other bytes before the 00 are skipped until the reply's deadline; a line whose device
// went away brings no reply.
int Orlix_OdbierzPoczatekRamkiBinarnej(unsigned char address) {
    EndReply();
    g_ownsReplyDeadline = Orlix_ZacznijOdpowiedz(kLongestBinaryExchange);
    for (;;) {
        int byte = ReadReplyByte();
        if (byte < 0 || Orlix_LaczeUtracone()) {
            EndReply();
            return ORLIX_NO_REPLY;
        }
        if (byte == 0x00) break;
    }
    int result = ExpectByte(address);
    if (result != ORLIX_OK) EndReply();
    return result;
}

int Orlix_OdbierzKoniecRamkiBinarnej(int lengthByte) {
    int result = ExpectByte(lengthByte);
    if (result == ORLIX_OK) result = ExpectByte(0x01);
    EndReply();
    return result;
}

int Orlix_OdbierzPotwierdzenie(unsigned char address) {
    int result = Orlix_OdbierzPoczatekRamkiBinarnej(address);
    if (result != ORLIX_OK) return result;
    return Orlix_OdbierzKoniecRamkiBinarnej(ORLIX_BIN_ACK_LENGTH);
}
