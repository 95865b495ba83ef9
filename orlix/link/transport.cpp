// The one Orlix link of the process. Each link type is a table of byte operations,
// chosen when the link is opened; the public operations only dispatch through it.
//
// Relay message (both directions), in the fixed buffers below:
//   byte 0      'b' data / 'c' relay error
//   bytes 1-4   payload length, 4 hex digits
//   bytes 5...  payload (request: the command text; reply: the instrument's answer, or
//               for 'c' the error code as 4 hex digits)
// A 'b' reply is kept as 00 | answer | 01 so that it reads like the serial line.
#include "orlix/link/transport.h"

#include "orlix/link/config.h"
#include "platform/notice.h"
#include "platform/rs232.h"
#include "platform/tcp.h"
#include "platform/utility.h"

#include <cstring>

int Orlix_BladLacza;
unsigned char Orlix_JestEcho;

enum {
    kHeader = 5,         // 'b' and 4 hex digits
    kSendSize = 1024,    // send buffer
    kSendMax = 1023,     // longest message, header included
    kRecvPayload = 1024, // longest reply payload kept
    kRecvSize = 1028,    // leading 00, payload, trailing 01, spare
    kTimeoutCode = -99,
};
constexpr double kRelayWaitSeconds = 2.0;

char Orlix_BuforWy[kSendSize]; // relay send buffer
char Orlix_BuforWe[kRecvSize]; // relay receive buffer

namespace {

struct LinkOps {
    int (*open)();
    int (*close)();
    int (*setTime)(double seconds);
    int (*flushOutQ)();
    int (*flushInQ)();
    int (*write)(const char* buffer, int count);
    int (*writeByte)(int byte);
    int (*read)(char* buffer, int count);
    int (*readByte)();
    int (*readTerm)(char* buffer, int count, int terminator);
    int (*inQLen)();
    int (*outQLen)();
};

void ZeroBuffer(char* buffer, int count) {
    if (buffer && count >= 0) std::memset(buffer, 0, static_cast<size_t>(count) + 1);
}

// ---- serial: the platform's port NrZlaczaRS; every call copies its error ----------------

int Rs(int result) {
    Orlix_BladLacza = ReturnRS232Err();
    return result;
}

int SerialOpen() {
    if (OpenComConfig(NrZlaczaRS, "", 38400, RS232_PARITY_NONE, 8, 1, 1024, 1024) < 0 ||
        SetComTime(NrZlaczaRS, CzasOczekiwaniaRS) < 0) {
        Orlix_BladLacza = ReturnRS232Err();
        return -1;
    }
    return Orlix_SprawCzyJestEcho() == 0 ? 0 : -1;
}

int SerialClose() {
    return CloseCom(NrZlaczaRS) < 0 ? -1 : 0;
}
int SerialSetTime(double seconds) {
    return SetComTime(NrZlaczaRS, seconds) < 0 ? -1 : 0;
}
int SerialFlushOutQ() {
    return Rs(FlushOutQ(NrZlaczaRS));
}
int SerialFlushInQ() {
    return Rs(FlushInQ(NrZlaczaRS));
}
int SerialWrite(const char* buffer, int count) {
    return Rs(ComWrt(NrZlaczaRS, buffer, count));
}
int SerialWriteByte(int byte) {
    return Rs(ComWrtByte(NrZlaczaRS, byte & 0xFF));
}

int SerialRead(char* buffer, int count) {
    ZeroBuffer(buffer, count);
    int n = Rs(ComRd(NrZlaczaRS, buffer, count));
    return n < 0 ? 0 : n;
}

int SerialReadByte() {
    return static_cast<signed char>(Rs(ComRdByte(NrZlaczaRS)) & 0xFF);
}

int SerialReadTerm(char* buffer, int count, int terminator) {
    int n = Rs(ComRdTerm(NrZlaczaRS, buffer, count, terminator));
    return n < 0 ? 0 : n;
}

int SerialInQLen() {
    return Rs(GetInQLen(NrZlaczaRS));
}
int SerialOutQLen() {
    return Rs(GetOutQLen(NrZlaczaRS));
}

const LinkOps kSerial = {SerialOpen,     SerialClose,    SerialSetTime,   SerialFlushOutQ,
                         SerialFlushInQ, SerialWrite,    SerialWriteByte, SerialRead,
                         SerialReadByte, SerialReadTerm, SerialInQLen,    SerialOutQLen};

// ---- modem: moves no data and leaves the error state alone --------------------------------

int Zero() {
    return 0;
}
int ZeroTime(double) {
    return 0;
}
int ModemWrite(const char*, int count) {
    return count;
}
int ModemWriteByte(int) {
    return 0;
}
int ModemRead(char* buffer, int count) {
    ZeroBuffer(buffer, count);
    return 0;
}
int ModemReadTerm(char*, int, int) {
    return 0;
}

const LinkOps kModem = {Zero,           Zero,      ZeroTime, Zero,          Zero, ModemWrite,
                        ModemWriteByte, ModemRead, Zero,     ModemReadTerm, Zero, Zero};

// ---- TCP relay --------------------------------------------------------------------------

struct Relay {
    bool connected = false;
    unsigned handle = 0;   // conversation handle
    int sendLen = kHeader; // bytes of Orlix_BuforWy in use
    int recvLen = 0;       // bytes of Orlix_BuforWe in use
    int readPos = 0;
    bool replyArrived = false;
    char replyType = 0;
};
Relay g_relay;
char g_discard[256]; // announced reply bytes beyond what is kept

unsigned RelayTimeoutMs() {
    if (!(TCPIP_TimeOut > 0)) return 0;
    return TCPIP_TimeOut > 3.6e6 ? 3600000u : static_cast<unsigned>(TCPIP_TimeOut + 0.5);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ParseHex4(const char* p, int* value) {
    int v = 0;
    for (int i = 0; i < 4; ++i) {
        int d = HexDigit(p[i]);
        if (d < 0) return false;
        v = v * 16 + d;
    }
    *value = v;
    return true;
}

void PutHex4(char* p, int value) {
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 3; i >= 0; --i, value >>= 4)
        p[i] = digits[value & 0xF];
}

// Reads n bytes within one time-out, in as many pieces as they come; returns the count.
int ReadFull(unsigned handle, char* dst, int n, unsigned timeoutMs) {
    double deadline = Timer() + timeoutMs / 1000.0;
    int got = 0;
    while (got < n) {
        double left = (deadline - Timer()) * 1000.0;
        if (left <= 0) break;
        int r = ClientTCPRead(handle, dst + got, static_cast<unsigned>(n - got),
                              static_cast<unsigned>(left) + 1);
        if (r <= 0) break;
        got += r;
    }
    return got;
}

// Bytes announced beyond the kept 1024 are read and dropped, so the next message
// starts where it should.
void DiscardExcess(unsigned handle, int excess, unsigned timeoutMs) {
    while (excess > 0) {
        int chunk = excess < static_cast<int>(sizeof g_discard) ? excess : sizeof g_discard;
        if (ReadFull(handle, g_discard, chunk, timeoutMs) != chunk) return;
        excess -= chunk;
    }
}

int RelayOpen() {
    g_relay.connected = false;
    g_relay.sendLen = kHeader;
    unsigned handle = 0;
    if (ConnectToTCPServer(&handle, static_cast<unsigned>(NrPortuTCP), NazwaServeraOrlixTCP,
                           Orlix_TCP_Client_Message, nullptr, 0) != TCP_NO_ERROR) {
        ReportMessage("Wystapił błąd.", "Brak połączenia ze serverem Orlix.");
        return -1;
    }
    g_relay.handle = handle;
    g_relay.connected = true;
    return 0;
}

int RelayClose() {
    g_relay.connected = false;
    if (g_relay.handle) DisconnectFromTCPServer(g_relay.handle);
    g_relay.handle = 0;
    return 0;
}

int RelayFlushOutQ() {
    g_relay.sendLen = kHeader;
    Orlix_BladLacza = 0;
    return 0;
}

int RelayFlushInQ() {
    Orlix_BladLacza = 0;
    return 0;
}

int RelayWrite(const char* buffer, int count) {
    int room = kSendMax - g_relay.sendLen;
    int n = count < room ? count : room;
    if (!buffer || n <= 0) return 0;
    std::memcpy(Orlix_BuforWy + g_relay.sendLen, buffer, static_cast<size_t>(n));
    g_relay.sendLen += n;
    return n;
}

// 1 + the position of the first 01 in receive-buffer bytes 1..1023, or 0.
int EndBytePosition() {
    for (int i = 1; i <= 1023; ++i)
        if (Orlix_BuforWe[i] == 0x01) return i + 1;
    return 0;
}

// 00 starts a new message, 01 sends it; any other byte is payload.
int RelayWriteByte(int byte) {
    byte &= 0xFF;
    if (byte == 0x00) {
        g_relay.sendLen = kHeader;
        return 1;
    }
    if (byte == 0x01) {
        Orlix_TCP_Client_WyslijDane();
        return EndBytePosition();
    }
    if (g_relay.sendLen >= kSendMax) return 0;
    Orlix_BuforWy[g_relay.sendLen++] = static_cast<char>(byte);
    return 1;
}

// Copies the answer up to (not including) its trailing 01.
int RelayRead(char* buffer, int count) {
    ZeroBuffer(buffer, count);
    if (Orlix_BladLacza != 0 || !buffer) return 0;
    int left = g_relay.recvLen - 1 - g_relay.readPos;
    int n = count < left ? count : left;
    if (n <= 0) return 0;
    std::memcpy(buffer, Orlix_BuforWe + g_relay.readPos, static_cast<size_t>(n));
    g_relay.readPos += n;
    return n;
}

int RelayReadByte() {
    if (Orlix_BladLacza != 0) return 0;
    signed char byte = static_cast<signed char>(Orlix_BuforWe[g_relay.readPos]);
    if (g_relay.readPos < kRecvPayload)
        ++g_relay.readPos;
    else
        Orlix_BladLacza = kTimeoutCode;
    return byte;
}

// Takes the bytes before the first terminator within the next count bytes (never past
// byte 1024); without a terminator there, the whole window.
int RelayReadTerm(char* buffer, int count, int terminator) {
    if (Orlix_BladLacza != 0 || !buffer || count <= 0) return 0;
    int window = kRecvPayload - g_relay.readPos;
    if (count < window) window = count;
    const char* from = Orlix_BuforWe + g_relay.readPos;
    int n = 0;
    while (n < window && static_cast<unsigned char>(from[n]) != (terminator & 0xFF))
        ++n;
    std::memcpy(buffer, from, static_cast<size_t>(n));
    g_relay.readPos += n < window ? n + 1 : n;
    return n;
}

const LinkOps kRelay = {RelayOpen,     RelayClose,    ZeroTime,       RelayFlushOutQ,
                        RelayFlushInQ, RelayWrite,    RelayWriteByte, RelayRead,
                        RelayReadByte, RelayReadTerm, Zero,           Zero};

// ---- the open link ---------------------------------------------------------------------

const LinkOps* g_open = nullptr; // chosen by Orlix_IniZlacze, kept until Orlix_ZamZlacze

const LinkOps* OpsFor(int type) {
    if (type == ORLIX_LINK_SERIAL) return &kSerial;
    if (type == ORLIX_LINK_TCP) return &kRelay;
    return &kModem;
}

const LinkOps* Link() {
    return g_open ? g_open : OpsFor(TypLacza);
}

// The relay exchange waits on the socket, so the wait costs no processor time.
void WaitForRelayReply() {
    double start = Timer();
    while (!g_relay.replyArrived) {
        double left = kRelayWaitSeconds - (Timer() - start);
        if (left <= 0) break;
        WaitForTCPEvents(left);
    }
}

int RelayErrorCode() {
    int code;
    if (g_relay.recvLen >= 4 && ParseHex4(Orlix_BuforWe + 1, &code)) return code;
    return kTimeoutCode; // an error reply without a readable code
}

void TakeReply() {
    if (!g_relay.replyArrived) {
        Orlix_BladLacza = kTimeoutCode;
        return;
    }
    if (g_relay.replyType == 'c') {
        Orlix_BladLacza = RelayErrorCode();
        g_relay.recvLen = 0;
    } else if (g_relay.replyType == 'b') {
        Orlix_BuforWe[0] = 0x00;
        Orlix_BuforWe[g_relay.recvLen + 1] = 0x01;
        g_relay.recvLen += 2;
        Orlix_BladLacza = 0;
    }
}

} // namespace

// Ini zlacze: open the link (a link still open is closed first).
int Orlix_IniZlacze(int readConfig) {
    if (readConfig != 0 && readConfig != 1) return 1;
    if (g_open) Orlix_ZamZlacze();
    if (readConfig == 1) Orlix_OdczytajKonfiguracjeOrlix();
    g_open = OpsFor(TypLacza);
    return g_open->open();
}

// Zam zlacze: close the link.
int Orlix_ZamZlacze(void) {
    int result = Link()->close();
    g_open = nullptr;
    return result;
}

// Zmien czas oczekiwania: change the serial time-out.
int Orlix_ZmienCzasOczekiwania(double seconds) {
    if (!(seconds > 0)) return 1;
    return Link()->setTime(seconds);
}

// Przywroc czas oczekiwania: restore the configured serial time-out.
int Orlix_PrzywrocCzasOczekiwania(void) {
    return Link()->setTime(CzasOczekiwaniaRS);
}

// Spraw czy jest echo: does the line return what we send (a two-wire bus)?
int Orlix_SprawCzyJestEcho(void) {
    static const char probe[5] = {'\xFF', '\x55', '\x33', '\x0F', '\xFF'};
    Orlix_FlushOutQ();
    if (Orlix_BladLacza != 0) return 2;
    Orlix_FlushInQ();
    if (Orlix_BladLacza != 0) return 2;
    Orlix_ComWrt(probe, 5);
    if (Orlix_BladLacza != 0) return 2;
    char back[6];
    Orlix_ComRd(back, 5);
    if (Orlix_BladLacza == kTimeoutCode)
        Orlix_JestEcho = 0;
    else if (std::memcmp(back, probe, 5) == 0)
        Orlix_JestEcho = 1;
    return 0;
}

int Orlix_FlushOutQ(void) {
    return Link()->flushOutQ();
}
int Orlix_FlushInQ(void) {
    return Link()->flushInQ();
}
int Orlix_ComWrt(const char* buffer, int count) {
    return Link()->write(buffer, count);
}
int Orlix_ComWrtByte(int byte) {
    return Link()->writeByte(byte);
}
int Orlix_ComRd(char* buffer, int count) {
    return Link()->read(buffer, count);
}
int Orlix_ComRdByte(void) {
    return Link()->readByte();
}
int Orlix_ComRdTerm(char* buffer, int count, int terminator) {
    return Link()->readTerm(buffer, count, terminator);
}
int Orlix_GetInQLen(void) {
    return Link()->inQLen();
}
int Orlix_GetOutQLen(void) {
    return Link()->outQLen();
}

// TCP client wyslij dane: send the message to the relay and wait up to 2 s for its answer.
int Orlix_TCP_Client_WyslijDane(void) {
    if (!g_relay.connected) {
        Orlix_BladLacza = kTimeoutCode;
        return -1;
    }
    Orlix_BuforWy[0] = 'b';
    PutHex4(Orlix_BuforWy + 1, g_relay.sendLen - kHeader);
    g_relay.replyArrived = false;
    ClientTCPWrite(g_relay.handle, Orlix_BuforWy, static_cast<unsigned>(g_relay.sendLen),
                   RelayTimeoutMs());
    WaitForRelayReply();
    TakeReply();
    g_relay.readPos = 0;
    return 0;
}

// The relay connection's event callback: takes one relay message on data-ready. A
// message whose header does not arrive whole, or whose length is no hex number, is no
// answer.
int Orlix_TCP_Client_Message(unsigned handle, int xType, int /*errCode*/, void* /*data*/) {
    if (xType != TCP_DATAREADY) return 0;
    g_relay.handle = handle;
    unsigned ms = RelayTimeoutMs();
    int length;
    if (ReadFull(handle, Orlix_BuforWe, kHeader, ms) != kHeader ||
        !ParseHex4(Orlix_BuforWe + 1, &length))
        return 0;
    g_relay.replyType = Orlix_BuforWe[0];
    int kept = length > kRecvPayload ? kRecvPayload : length;
    g_relay.recvLen = ReadFull(handle, Orlix_BuforWe + 1, kept, ms);
    if (g_relay.recvLen == kept) DiscardExcess(handle, length - kept, ms);
    g_relay.replyArrived = true;
    return 0;
}
