#pragma once
// The one Orlix link of the process: a serial port, the Orlix TCP relay, or a modem
// line (which moves no data here). Every operation sets Orlix_BladLacza.
//
// Relay request, PC -> relay:  'b' | N as 4 hex digits | N payload bytes (N <= 1018)
// Relay reply,   relay -> PC:  'b' | L as 4 hex | L bytes of the instrument's answer
//                              'c' | 0004       | relay error code as 4 hex digits
//
// The open link keeps its own copy of the link settings, taken when it was opened: the
// settings globals (config.h) are only what the next open reads.
#include "orlix/link/result.h"

// The settings a link runs on, copied from the globals of the same meaning at its open.
struct OrlixLinkSettings {
    unsigned char type;       // TypLacza, ORLIX_LINK_*
    int port;                 // NrZlaczaRS
    double timeout;           // CzasOczekiwaniaRS, seconds
    int tcpPort;              // NrPortuTCP
    char host[99];            // NazwaServeraOrlixTCP
    double tcpTimeout;        // TCPIP_TimeOut, milliseconds
    unsigned char ownAddress; // NrIdProg: source of every command, destination of every reply
};

// Fields of the link state under the names the rest of the system uses.
// Link error state, OrlixLinkError (result.h): 0, -99 time-out, negative serial errors,
// positive relay errors.
extern int& Orlix_BladLacza;
// 1 when the serial line returns what the PC sends (two-wire bus).
extern unsigned char& Orlix_JestEcho;
// Status odpowiedzi: the status byte of the reply read by the last text-frame exchange,
// ORLIX_STATUS_NONE when that exchange read no reply header.
extern int& Orlix_StatusOdpowiedzi;

// Ustawienia lacza: the settings of the open (or last opened) link.
const OrlixLinkSettings* Orlix_UstawieniaLacza(void);
// Jest linia szeregowa: the link carries bytes as they are written (a serial line, or a
// test's scripted line), not as relay messages.
bool Orlix_JestLiniaSzeregowa(void);

// Ustawienia z konfiguracji: the settings the globals of the link configuration (config.h)
// hold now.
void Orlix_UstawieniaZKonfiguracji(OrlixLinkSettings* settings);
// Otworz lacze: open the link with these settings (a link still open is closed first); the
// link keeps its own copy. 0 when it is open, non-zero when not; 1 for no settings.
int Orlix_OtworzLacze(const OrlixLinkSettings* settings);
// Ini zlacze: open the link on the settings globals; readConfig 1 reads the configuration
// first. 0 or non-zero.
int Orlix_IniZlacze(int readConfig);
// Zam zlacze: close the link.
int Orlix_ZamZlacze(void);
// Zmien / przywroc czas oczekiwania: change / restore the serial time-out.
int Orlix_ZmienCzasOczekiwania(double seconds);
int Orlix_PrzywrocCzasOczekiwania(void);
// Spraw czy jest echo: the echo test of a serial line.
int Orlix_SprawCzyJestEcho(void);

// Zacznij odpowiedz: a reply of at most longestBytes bytes on the line (with the echo of
// the command, where it comes back) is read from now until Orlix_ZakonczOdpowiedz. The
// reply has one deadline: the link's time-out plus the time 38400 baud needs for those
// bytes. No read of a serial line waits past it and a read begun after it is a time-out
// (-99, also on a modem link), so that noise is skipped within it and no longer. A reply already
// begun keeps its deadline: 0 then, 1 when this call set it. The relay's answer lies in its buffer,
// whose end bounds every read: its message has a deadline of its own (the relay's 2 s).
int Orlix_ZacznijOdpowiedz(int longestBytes);
void Orlix_ZakonczOdpowiedz(void);
// Bits a byte takes on the line (start, 8 data, stop) and the line's rate.
constexpr double ORLIX_WIRE_BYTES_PER_SECOND = 38400.0 / 10.0;

// A reply is read for the lifetime of this object (Orlix_ZacznijOdpowiedz).
class OrlixReplyDeadline {
  public:
    explicit OrlixReplyDeadline(int longestBytes) : own_(Orlix_ZacznijOdpowiedz(longestBytes)) {}
    ~OrlixReplyDeadline() {
        if (own_) Orlix_ZakonczOdpowiedz();
    }
    OrlixReplyDeadline(const OrlixReplyDeadline&) = delete;
    OrlixReplyDeadline& operator=(const OrlixReplyDeadline&) = delete;

  private:
    int own_;
};

int Orlix_FlushOutQ(void);
int Orlix_FlushInQ(void);
int Orlix_ComWrt(const char* buffer, int count);
int Orlix_ComWrtByte(int byte);
int Orlix_ComRd(char* buffer, int count); // buffer holds count + 1 bytes
int Orlix_ComRdByte(void);                // the byte as a signed 8-bit value
int Orlix_ComRdTerm(char* buffer, int count, int terminator);
int Orlix_GetInQLen(void);
int Orlix_GetOutQLen(void);

// Lacze utracone: the open link reported that its device is gone: a serial read, write or
// flush failed (a USB adapter unplugged, the peer of a pseudo-terminal ended), or the relay
// closed its connection or took only part of a message. A silent peer is no loss: that is a
// time-out. Cleared when the link is opened again.
bool Orlix_LaczeUtracone(void);
// Odnow lacze: renew a lost link: reopen it with the settings it was opened with, without
// any popup. A call tries only when ORLIX_RENEW_INTERVAL seconds have passed since the last
// try; each failed try doubles that pause, up to ORLIX_RENEW_INTERVAL_MAX. 0 when the link
// is usable, -1 while it is lost or closed.
int Orlix_OdnowLacze(void);
constexpr double ORLIX_RENEW_INTERVAL = 3.0;
constexpr double ORLIX_RENEW_INTERVAL_MAX = 12.0;
// How long a renewal waits for the relay to accept the connection, milliseconds.
enum { ORLIX_RENEW_CONNECT_MS = 1000 };

// Ustaw funkcje czekania: the program's function that the link calls at least every 20 ms
// while it waits: for a serial read, for the relay's answer, for the relay to accept a
// connection. The waits and their time-outs stay as they are; none is set at start. The
// link is then in the middle of an exchange: what the function runs must not use the link,
// except to close it (the wait then ends without an answer).
using OrlixWaitFunction = void (*)(void);
void Orlix_UstawFunkcjeCzekania(OrlixWaitFunction function);

// TCP client wyslij dane: the relay exchange (send the message, wait for the answer).
int Orlix_TCP_Client_WyslijDane(void);
// The relay connection's event callback.
int Orlix_TCP_Client_Message(unsigned handle, int xType, int errCode, void* callbackData);
