// The one Orlix link of the process. Each link type is a table of byte operations,
// chosen when the link is opened; the public operations only dispatch through it.
//
// Relay message (both directions), in the fixed buffers of the link state:
//   byte 0      'b' data / 'c' relay error
//   bytes 1-4   payload length, 4 hex digits
//   bytes 5...  payload (request: the command text; reply: the instrument's answer, or
//               for 'c' the error code as 4 hex digits)
// A 'b' reply is kept as 00 | answer | 01 so that it reads like the serial line.
#include "orlix/link/transport.h"

#include "orlix/link/backend.h"
#include "platform/text.h"

#include "orlix/link/config.h"
#include "platform/notice.h"
#include "platform/rs232.h"
#include "platform/tcp.h"
#include "platform/translation.h"
#include "platform/utility.h"
#include "platform/wait_hook.h"

#include <algorithm>
#include <cstring>

namespace {

enum {
    kHeader = 5,         // 'b' and 4 hex digits
    kSendSize = 1024,    // send buffer
    kSendMax = 1023,     // longest message, header included
    kRecvPayload = 1024, // longest reply payload kept
    kRecvSize = 1028,    // leading 00, payload, trailing 01, spare
};
struct Relay {
    bool connected = false;
    unsigned handle = 0;   // conversation handle
    int sendLen = kHeader; // bytes of sendBuffer in use
    int recvLen = 0;       // bytes of recvBuffer in use
    int readPos = 0;
    bool replyArrived = false;
    char replyType = 0;
    char sendBuffer[kSendSize]; // Orlix_BuforWy
    char recvBuffer[kRecvSize]; // Orlix_BuforWe
};

// Everything the link is: the settings it was opened with, its backend, the relay's
// state and buffers, the error state, the echo flag and the last reply's status.
struct LinkState {
    OrlixLinkSettings settings = {};
    const OrlixLinkBackend* backend = nullptr; // none before the first open
    bool open = false;
    Relay relay;
    int error = ORLIX_ERR_NONE;
    unsigned char echo = 0;
    int replyStatus = ORLIX_STATUS_NONE;
    bool lost = false;                        // the device or the relay connection is gone
    bool renewing = false;                    // reopening quietly after a loss
    double lastRenew = -1e9;                  // Timer() of the last renewal tried
    double renewPause = ORLIX_RENEW_INTERVAL; // before the next renewal may be tried
    OrlixWaitFunction waitFunction = nullptr; // the program's, called while a reply is awaited
    bool inWaitFunction = false;
    double readTimeout = 0;   // seconds, the time-out reads have now
    double replyDeadline = 0; // Timer() of the end of the reply being read; 0 none
};
LinkState g_link;
Relay& g_relay = g_link.relay;
const OrlixLinkSettings& g_settings = g_link.settings;

} // namespace

int& Orlix_BladLacza = g_link.error;
unsigned char& Orlix_JestEcho = g_link.echo;
int& Orlix_StatusOdpowiedzi = g_link.replyStatus;

namespace {

void ZeroBuffer(char* buffer, int count) {
    if (buffer && count >= 0) std::memset(buffer, 0, static_cast<size_t>(count) + 1);
}

// The program's wait function, never from within itself: what it lets happen may not
// start another wait of the link that calls it again.
void CallWaitFunction() {
    if (!g_link.waitFunction || g_link.inWaitFunction) return;
    g_link.inWaitFunction = true;
    g_link.waitFunction();
    g_link.inWaitFunction = false;
}

// For the lifetime of this object the platform's waits (a serial read, a connect) call
// the link's wait function.
class WaitsCallTheProgram {
  public:
    WaitsCallTheProgram()
        : previous_(SetWaitHook(g_link.waitFunction ? CallWaitFunction : nullptr)) {}
    ~WaitsCallTheProgram() { SetWaitHook(previous_); }
    WaitsCallTheProgram(const WaitsCallTheProgram&) = delete;
    WaitsCallTheProgram& operator=(const WaitsCallTheProgram&) = delete;

  private:
    WaitHook previous_;
};

// ---- serial: the platform's port of the open link; every call copies its error -----------

// Errors of a line whose device went away: reads and writes fail (EIO, ENXIO, hang-up),
// flushes fail on the dead descriptor, and after a failed reopen the port is closed.
bool DeviceGone(int error) {
    return error == RS232_READ_FAILED || error == RS232_WRITE_FAILED ||
           error == RS232_UNKNOWN_ERROR || error == RS232_PORT_NOT_OPEN;
}

int Rs(int result) {
    Orlix_BladLacza = ReturnRS232Err();
    if (DeviceGone(Orlix_BladLacza)) g_link.lost = true;
    return result;
}

int SerialOpen() {
    if (OpenComConfig(g_settings.port, "", 38400, RS232_PARITY_NONE, 8, 1, 1024, 1024) < 0 ||
        SetComTime(g_settings.port, g_settings.timeout) < 0) {
        Orlix_BladLacza = ReturnRS232Err();
        return -1;
    }
    return Orlix_SprawCzyJestEcho() == 0 ? 0 : -1;
}

int SerialClose() {
    return CloseCom(g_settings.port) < 0 ? -1 : 0;
}
int SerialSetTime(double seconds) {
    return SetComTime(g_settings.port, seconds) < 0 ? -1 : 0;
}
int SerialFlushOutQ() {
    return Rs(FlushOutQ(g_settings.port));
}
int SerialFlushInQ() {
    return Rs(FlushInQ(g_settings.port));
}
int SerialWrite(const char* buffer, int count) {
    WaitsCallTheProgram hooked;
    return Rs(ComWrt(g_settings.port, buffer, count));
}
int SerialWriteByte(int byte) {
    WaitsCallTheProgram hooked;
    return Rs(ComWrtByte(g_settings.port, byte & 0xFF));
}

// No read waits past the end of the reply being read.
void KeepReplyDeadline() {
    SetComReadDeadline(g_settings.port, g_link.replyDeadline);
}

int SerialRead(char* buffer, int count) {
    ZeroBuffer(buffer, count);
    WaitsCallTheProgram hooked;
    KeepReplyDeadline();
    int n = Rs(ComRd(g_settings.port, buffer, count));
    return n < 0 ? 0 : n;
}

int SerialReadByte() {
    WaitsCallTheProgram hooked;
    KeepReplyDeadline();
    return static_cast<signed char>(Rs(ComRdByte(g_settings.port)) & 0xFF);
}

int SerialReadTerm(char* buffer, int count, int terminator) {
    WaitsCallTheProgram hooked;
    KeepReplyDeadline();
    int n = Rs(ComRdTerm(g_settings.port, buffer, count, terminator));
    return n < 0 ? 0 : n;
}

int SerialInQLen() {
    return Rs(GetInQLen(g_settings.port));
}
int SerialOutQLen() {
    return Rs(GetOutQLen(g_settings.port));
}

const OrlixLinkBackend kSerial = {
    SerialOpen,   SerialClose,     SerialSetTime, SerialFlushOutQ, SerialFlushInQ,
    SerialWrite,  SerialWriteByte, SerialRead,    SerialReadByte,  SerialReadTerm,
    SerialInQLen, SerialOutQLen,   true};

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

const OrlixLinkBackend kModem = {Zero,       Zero,           ZeroTime,  Zero, Zero,
                                 ModemWrite, ModemWriteByte, ModemRead, Zero, ModemReadTerm,
                                 Zero,       Zero,           false};

// ---- TCP relay --------------------------------------------------------------------------

char g_discard[256]; // announced reply bytes beyond what is kept
constexpr double kRelayWaitSeconds = 2.0;

unsigned RelayTimeoutMs() {
    double ms = g_settings.tcpTimeout;
    if (!(ms > 0)) return 0;
    return ms > 3.6e6 ? 3600000u : static_cast<unsigned>(ms + 0.5);
}

bool ParseHex4(const char* p, int* value) {
    uint64_t v = 0;
    if (!ParseHexDigits(p, 4, &v)) return false;
    *value = static_cast<int>(v);
    return true;
}

// Reads n bytes by the deadline (Timer() seconds), in as many pieces as they come;
// returns the count.
int ReadFull(unsigned handle, char* dst, int n, double deadline) {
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

// Bytes announced beyond the kept 1024 are read and dropped by the message's deadline, so
// the next message starts where it should. False when they did not all come.
bool DiscardExcess(unsigned handle, int excess, double deadline) {
    while (excess > 0) {
        int chunk = excess < static_cast<int>(sizeof g_discard) ? excess : sizeof g_discard;
        if (ReadFull(handle, g_discard, chunk, deadline) != chunk) return false;
        excess -= chunk;
    }
    return true;
}

int Connect(unsigned* handle) {
    unsigned connectMs = g_link.renewing ? ORLIX_RENEW_CONNECT_MS : 0;
    WaitsCallTheProgram hooked;
    return ConnectToTCPServer(handle, static_cast<unsigned>(g_settings.tcpPort), g_settings.host,
                              Orlix_TCP_Client_Message, nullptr, connectMs);
}

int RelayOpen() {
    g_relay.connected = false;
    g_relay.sendLen = kHeader;
    unsigned handle = 0;
    if (Connect(&handle) != TCP_NO_ERROR) {
        if (!g_link.renewing)
            ReportMessage(TranslatedText("Orlix", "Wystapił błąd."),
                          TranslatedText("Orlix", "Brak połączenia ze serverem Orlix."));
        return -1;
    }
    // The program closed the link while it waited for the relay to accept.
    if (!g_link.open) {
        DisconnectFromTCPServer(handle);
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
    Orlix_BladLacza = ORLIX_ERR_NONE;
    return 0;
}

int RelayFlushInQ() {
    Orlix_BladLacza = ORLIX_ERR_NONE;
    return 0;
}

int RelayWrite(const char* buffer, int count) {
    int room = kSendMax - g_relay.sendLen;
    int n = count < room ? count : room;
    if (!buffer || n <= 0) return 0;
    std::memcpy(g_relay.sendBuffer + g_relay.sendLen, buffer, static_cast<size_t>(n));
    g_relay.sendLen += n;
    return n;
}

// 1 + the position of the first 01 in receive-buffer bytes 1..1023, or 0.
int EndBytePosition() {
    const void* end = std::memchr(g_relay.recvBuffer + 1, 0x01, 1023);
    return end ? static_cast<int>(static_cast<const char*>(end) - g_relay.recvBuffer) + 1 : 0;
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
    g_relay.sendBuffer[g_relay.sendLen++] = static_cast<char>(byte);
    return 1;
}

// Copies the answer up to (not including) its trailing 01.
int RelayRead(char* buffer, int count) {
    ZeroBuffer(buffer, count);
    if (Orlix_BladLacza != ORLIX_ERR_NONE || !buffer) return 0;
    int left = g_relay.recvLen - 1 - g_relay.readPos;
    int n = count < left ? count : left;
    if (n <= 0) return 0;
    std::memcpy(buffer, g_relay.recvBuffer + g_relay.readPos, static_cast<size_t>(n));
    g_relay.readPos += n;
    return n;
}

int RelayReadByte() {
    if (Orlix_BladLacza != ORLIX_ERR_NONE) return 0;
    signed char byte = static_cast<signed char>(g_relay.recvBuffer[g_relay.readPos]);
    if (g_relay.readPos < kRecvPayload)
        ++g_relay.readPos;
    else
        Orlix_BladLacza = ORLIX_ERR_TIMEOUT;
    return byte;
}

// Takes the bytes before the first terminator within the next count bytes (never past
// byte 1024); without a terminator there, the whole window.
int RelayReadTerm(char* buffer, int count, int terminator) {
    if (Orlix_BladLacza != ORLIX_ERR_NONE || !buffer || count <= 0) return 0;
    int window = kRecvPayload - g_relay.readPos;
    if (count < window) window = count;
    const char* from = g_relay.recvBuffer + g_relay.readPos;
    int n = 0;
    while (n < window && static_cast<unsigned char>(from[n]) != (terminator & 0xFF))
        ++n;
    std::memcpy(buffer, from, static_cast<size_t>(n));
    g_relay.readPos += n < window ? n + 1 : n;
    return n;
}

const OrlixLinkBackend kRelay = {RelayOpen,     RelayClose,    ZeroTime,       RelayFlushOutQ,
                                 RelayFlushInQ, RelayWrite,    RelayWriteByte, RelayRead,
                                 RelayReadByte, RelayReadTerm, Zero,           Zero,
                                 false};

// The relay exchange waits on the socket, so the wait costs no processor time; with a
// wait function it wakes every WAIT_HOOK_INTERVAL to call it. A connection that closed
// meanwhile, or that the program closed, brings no answer: the wait ends then.
void WaitForRelayReply() {
    double start = Timer();
    while (!g_relay.replyArrived && !g_link.lost && g_relay.connected) {
        double left = kRelayWaitSeconds - (Timer() - start);
        if (left <= 0) break;
        if (!g_link.waitFunction) {
            WaitForTCPEvents(left);
            continue;
        }
        WaitForTCPEvents(std::min(left, WAIT_HOOK_INTERVAL));
        if (!g_relay.replyArrived) CallWaitFunction();
    }
}

int RelayErrorCode() {
    int code;
    if (g_relay.recvLen >= 4 && ParseHex4(g_relay.recvBuffer + 1, &code)) return code;
    return ORLIX_ERR_TIMEOUT; // an error reply without a readable code
}

void TakeReply() {
    if (!g_relay.replyArrived) {
        Orlix_BladLacza = ORLIX_ERR_TIMEOUT;
        return;
    }
    if (g_relay.replyType == 'c') {
        Orlix_BladLacza = RelayErrorCode();
        g_relay.recvLen = 0;
    } else if (g_relay.replyType == 'b') {
        g_relay.recvBuffer[0] = 0x00;
        g_relay.recvBuffer[g_relay.recvLen + 1] = 0x01;
        g_relay.recvLen += 2;
        Orlix_BladLacza = ORLIX_ERR_NONE;
    }
}

// ---- the link ----------------------------------------------------------------------------

const OrlixLinkBackend* Link();

// A read begun after the end of the reply being read: a time-out. The relay's answer is
// bounded by its buffer instead.
bool PastReplyDeadline() {
    return Link() != &kRelay && g_link.replyDeadline > 0 && Timer() >= g_link.replyDeadline;
}

int ReplyTimedOut() {
    Orlix_BladLacza = ORLIX_ERR_TIMEOUT;
    return 0;
}

const OrlixLinkBackend* BackendFor(int type) {
    if (type == ORLIX_LINK_SERIAL) return &kSerial;
    if (type == ORLIX_LINK_TCP) return &kRelay;
    return &kModem;
}

// A link still open is closed first; the echo flag and the error state carry over. A link
// that failed to open counts as lost, so that it can be renewed.
int OpenOn(const OrlixLinkBackend* backend, const OrlixLinkSettings& settings) {
    if (g_link.open) Orlix_ZamZlacze();
    g_link.settings = settings;
    g_link.settings.host[sizeof g_link.settings.host - 1] = '\0';
    g_link.readTimeout = settings.timeout;
    g_link.replyDeadline = 0;
    g_link.backend = backend;
    g_link.open = true;
    g_link.replyStatus = ORLIX_STATUS_NONE;
    g_link.lost = false;
    int result = backend->open();
    if (result != 0) g_link.lost = true;
    return result;
}

// Before the first open the link is a serial line on no port: every operation fails.
const OrlixLinkBackend* Link() {
    return g_link.backend ? g_link.backend : &kSerial;
}

} // namespace

// Ustawienia lacza: the link's settings.
const OrlixLinkSettings* Orlix_UstawieniaLacza(void) {
    return &g_link.settings;
}

// Jest linia szeregowa: is the link a plain serial line.
bool Orlix_JestLiniaSzeregowa(void) {
    return Link()->serialLine;
}

// Ustawienia z konfiguracji: the settings globals as they stand now.
void Orlix_UstawieniaZKonfiguracji(OrlixLinkSettings* settings) {
    if (!settings) return;
    *settings = {};
    settings->type = TypLacza;
    settings->port = NrZlaczaRS;
    settings->timeout = CzasOczekiwaniaRS;
    settings->tcpPort = NrPortuTCP;
    std::memcpy(settings->host, NazwaServeraOrlixTCP, sizeof settings->host);
    settings->host[sizeof settings->host - 1] = '\0';
    settings->tcpTimeout = TCPIP_TimeOut;
    settings->ownAddress = NrIdProg;
}

// The settings globals describe the link last opened: the commands that check the
// connector (NOP, the I/O editor, the connector dialog) read NrZlaczaRS.
static void PublishSettings(const OrlixLinkSettings& settings) {
    TypLacza = settings.type;
    NrZlaczaRS = settings.port;
    CzasOczekiwaniaRS = settings.timeout;
    NrPortuTCP = settings.tcpPort;
    std::memcpy(NazwaServeraOrlixTCP, settings.host, sizeof settings.host);
    NazwaServeraOrlixTCP[sizeof settings.host - 1] = '\0';
    TCPIP_TimeOut = settings.tcpTimeout;
    NrIdProg = settings.ownAddress;
}

// Otworz lacze: open the link on a copy of these settings.
int Orlix_OtworzLacze(const OrlixLinkSettings* settings) {
    if (!settings) return ORLIX_BAD_ARGUMENT;
    PublishSettings(*settings);
    return OpenOn(BackendFor(settings->type), *settings);
}

// Ini zlacze: open the link on the settings globals (a link still open is closed first).
int Orlix_IniZlacze(int readConfig) {
    if (readConfig != 0 && readConfig != 1) return ORLIX_BAD_ARGUMENT;
    if (readConfig == 1) Orlix_OdczytajKonfiguracjeOrlix();
    OrlixLinkSettings settings;
    Orlix_UstawieniaZKonfiguracji(&settings);
    return Orlix_OtworzLacze(&settings);
}

// Otworz lacze testowe: open the link on the caller's backend.
int Orlix_OtworzLaczeTestowe(const OrlixLinkBackend* backend) {
    if (!backend) return ORLIX_BAD_ARGUMENT;
    OrlixLinkSettings settings;
    Orlix_UstawieniaZKonfiguracji(&settings);
    return OpenOn(backend, settings);
}

// Zam zlacze: close the link. It keeps its backend and settings, closed.
int Orlix_ZamZlacze(void) {
    g_link.open = false;
    g_link.lost = false;
    return Link()->close();
}

// Lacze utracone: has the open link lost its device or connection?
bool Orlix_LaczeUtracone(void) {
    return g_link.open && g_link.lost;
}

// Odnow lacze: reopen a lost link quietly, at the pace of its renewals.
int Orlix_OdnowLacze(void) {
    if (!g_link.open || !g_link.backend) return -1;
    if (!g_link.lost) return 0;
    double now = Timer();
    if (now - g_link.lastRenew < g_link.renewPause) return -1;
    g_link.lastRenew = now;
    g_link.backend->close();
    g_link.renewing = true;
    g_link.lost = false;
    g_link.replyStatus = ORLIX_STATUS_NONE;
    int result = g_link.backend->open();
    g_link.renewing = false;
    if (result == 0) {
        g_link.renewPause = ORLIX_RENEW_INTERVAL;
        return 0;
    }
    g_link.lost = true;
    g_link.renewPause = std::min(2 * g_link.renewPause, ORLIX_RENEW_INTERVAL_MAX);
    return -1;
}

// Ustaw funkcje czekania: set the function the link calls while it waits.
void Orlix_UstawFunkcjeCzekania(OrlixWaitFunction function) {
    g_link.waitFunction = function;
}

// Zmien czas oczekiwania: change the serial time-out.
int Orlix_ZmienCzasOczekiwania(double seconds) {
    if (!(seconds > 0)) return ORLIX_BAD_ARGUMENT;
    int result = Link()->setTime(seconds);
    if (result == 0) g_link.readTimeout = seconds;
    return result;
}

// Przywroc czas oczekiwania: restore the time-out the link was opened with.
int Orlix_PrzywrocCzasOczekiwania(void) {
    int result = Link()->setTime(g_settings.timeout);
    if (result == 0) g_link.readTimeout = g_settings.timeout;
    return result;
}

// Zacznij odpowiedz: the reply's deadline, unless one is running.
int Orlix_ZacznijOdpowiedz(int longestBytes) {
    if (g_link.replyDeadline > 0) return 0;
    double wire = (longestBytes > 0 ? longestBytes : 0) / ORLIX_WIRE_BYTES_PER_SECOND;
    g_link.replyDeadline = Timer() + g_link.readTimeout + wire;
    return 1;
}

// Zakoncz odpowiedz: the reply is over; reads have their time-out alone again.
void Orlix_ZakonczOdpowiedz(void) {
    g_link.replyDeadline = 0;
    if (Link() == &kSerial && g_link.open) SetComReadDeadline(g_settings.port, 0);
}

// Spraw czy jest echo: does the line return what we send (a two-wire bus)?
int Orlix_SprawCzyJestEcho(void) {
    static const char probe[5] = {'\xFF', '\x55', '\x33', '\x0F', '\xFF'};
    Orlix_FlushOutQ();
    if (Orlix_BladLacza != ORLIX_ERR_NONE) return ORLIX_SEND_ERROR;
    Orlix_FlushInQ();
    if (Orlix_BladLacza != ORLIX_ERR_NONE) return ORLIX_SEND_ERROR;
    Orlix_ComWrt(probe, 5);
    if (Orlix_BladLacza != ORLIX_ERR_NONE) return ORLIX_SEND_ERROR;
    char back[6];
    Orlix_ComRd(back, 5);
    if (Orlix_BladLacza == ORLIX_ERR_TIMEOUT)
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
    if (PastReplyDeadline()) {
        ZeroBuffer(buffer, count);
        return ReplyTimedOut();
    }
    return Link()->read(buffer, count);
}
int Orlix_ComRdByte(void) {
    if (PastReplyDeadline()) return ReplyTimedOut();
    return Link()->readByte();
}
int Orlix_ComRdTerm(char* buffer, int count, int terminator) {
    if (PastReplyDeadline()) return ReplyTimedOut();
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
        Orlix_BladLacza = ORLIX_ERR_TIMEOUT;
        return -1;
    }
    g_relay.sendBuffer[0] = 'b';
    PutHexDigits(g_relay.sendBuffer + 1, 4, static_cast<uint64_t>(g_relay.sendLen - kHeader));
    g_relay.replyArrived = false;
    // A message that left only in part puts the relay's reading out of step with every
    // message after it: the connection is as good as lost and is renewed.
    if (!g_link.lost &&
        ClientTCPWrite(g_relay.handle, g_relay.sendBuffer, static_cast<unsigned>(g_relay.sendLen),
                       RelayTimeoutMs()) != g_relay.sendLen)
        g_link.lost = true;
    WaitForRelayReply();
    TakeReply();
    g_relay.readPos = 0;
    return 0;
}

// The relay connection's event callback: takes one relay message on data-ready. The whole
// message, header, kept payload and the announced bytes beyond it, comes within the relay's
// 2 s from its first bytes, however it trickles in; meanwhile the program's wait function
// runs. A message whose header does not arrive whole, or whose length is no hex number, is
// no answer. A message cut short leaves the connection out of step: it counts as lost.
int Orlix_TCP_Client_Message(unsigned handle, int xType, int /*errCode*/, void* /*data*/) {
    // The relay closed the connection: exchanges still end in time-outs, and the link
    // counts as lost until it is renewed.
    if (xType == TCP_DISCONNECT && handle == g_relay.handle && g_relay.connected)
        g_link.lost = true;
    if (xType != TCP_DATAREADY) return 0;
    g_relay.handle = handle;
    WaitsCallTheProgram hooked;
    double deadline = Timer() + kRelayWaitSeconds;
    int length;
    if (ReadFull(handle, g_relay.recvBuffer, kHeader, deadline) != kHeader) {
        g_link.lost = true;
        return 0;
    }
    if (!ParseHex4(g_relay.recvBuffer + 1, &length)) return 0;
    g_relay.replyType = g_relay.recvBuffer[0];
    int kept = length > kRecvPayload ? kRecvPayload : length;
    g_relay.recvLen = ReadFull(handle, g_relay.recvBuffer + 1, kept, deadline);
    if (g_relay.recvLen != kept || !DiscardExcess(handle, length - kept, deadline))
        g_link.lost = true;
    g_relay.replyArrived = true;
    return 0;
}
