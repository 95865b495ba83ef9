#pragma once
// The one Orlix link of the process: a serial port, the Orlix TCP relay, or a modem
// line (which moves no data here). Every operation sets Orlix_BladLacza.
//
// Relay request, PC -> relay:  'b' | N as 4 hex digits | N payload bytes (N <= 1018)
// Relay reply,   relay -> PC:  'b' | L as 4 hex | L bytes of the instrument's answer
//                              'c' | 0004       | relay error code as 4 hex digits

// Link error state: 0 none, -99 time-out (also: no relay answer, not connected, read
// past the receive buffer), other negative values serial errors, positive values the
// relay's error codes.
extern int Orlix_BladLacza;
// 1 when the serial line returns what the PC sends (two-wire bus).
extern unsigned char Orlix_JestEcho;

// Ini zlacze: open the link; readConfig 1 reads the configuration first. 0 or non-zero.
int Orlix_IniZlacze(int readConfig);
// Zam zlacze: close the link.
int Orlix_ZamZlacze(void);
// Zmien / przywroc czas oczekiwania: change / restore the serial time-out.
int Orlix_ZmienCzasOczekiwania(double seconds);
int Orlix_PrzywrocCzasOczekiwania(void);
// Spraw czy jest echo: the echo test of a serial line.
int Orlix_SprawCzyJestEcho(void);

int Orlix_FlushOutQ(void);
int Orlix_FlushInQ(void);
int Orlix_ComWrt(const char* buffer, int count);
int Orlix_ComWrtByte(int byte);
int Orlix_ComRd(char* buffer, int count); // buffer holds count + 1 bytes
int Orlix_ComRdByte(void);                // the byte as a signed 8-bit value
int Orlix_ComRdTerm(char* buffer, int count, int terminator);
int Orlix_GetInQLen(void);
int Orlix_GetOutQLen(void);

// TCP client wyslij dane: the relay exchange (send the message, wait for the answer).
int Orlix_TCP_Client_WyslijDane(void);
// The relay connection's event callback.
int Orlix_TCP_Client_Message(unsigned handle, int xType, int errCode, void* callbackData);
