#pragma once
// The Orlix text command frame.
//
// Command:  FF FF 00 | dest hex2 | src hex2 | tag hex2 | code hex2 | fields | xor hex2 | 01
// Reply:    (bytes other than 00 skipped) 00 | dest hex2 | src hex2 | tag hex2 |
//           status hex2 | fields (status 0 only) | xor hex2 | 01
// The XOR covers every character from dest to the last field, as sent.

#include "orlix/link/result.h"

// Room for the command text: 8 fixed characters, fields, checksum and a terminator.
enum { ORLIX_TEXT_SIZE = 1100 };

// Utworz i wyslij stala czesc 1/2 rozkazu: create and send the first/second fixed piece
// of a command.
int Orlix_UtworzIWyslijStalaCzesc1Rozkazu(unsigned char address, int tag, int command, char* text);
int Orlix_UtworzIWyslijStalaCzesc2Rozkazu(char* text);
// Each piece that reads from the line (an echo, the reply) does so within one reply deadline
// (Orlix_ZacznijOdpowiedz): a line that keeps delivering other bytes than the 0x00 start
// byte gives ORLIX_NO_REPLY at that deadline.
// Odbierz stala czesc odpowiedzi: receive the fixed part of the reply.
int Orlix_OdbierzStalaCzescOdpowiedzi(unsigned char address, int tag, char* text, int* status,
                                      unsigned char* checksum);
// Odbierz echo: receive the echo of the command text.
int Orlix_OdbierzEcho(char* text);

// One request or reply field of a command. The kind decides the wire form and the type
// that `in` (request) or `out` (reply) points to.
enum OrlixFieldKind {
    ORLIX_FIELD_HEX2,  // 2 hex digits           unsigned char
    ORLIX_FIELD_HEX4,  // 4 hex digits           int, 0..65535 (low 16 bits sent)
    ORLIX_FIELD_REAL,  // 8 hex digits: the bits of a single-precision real; double
    ORLIX_FIELD_HEX16, // 16 hex digits          uint64_t
    ORLIX_FIELD_TEXT,  // `length` plain chars   char[]; sent blank-padded, received NUL-terminated
};
struct OrlixField {
    OrlixFieldKind kind;
    int length; // characters of a text field
    const void* in;
    void* out;
};
struct OrlixCommand {
    unsigned char address;
    int code;
    const OrlixField* request;
    int requestCount;
    const OrlixField* reply;
    int replyCount;
    double replyDelay; // seconds between the end byte and reading the reply
};

// Wykonaj rozkaz: run one whole text-frame exchange; an OrlixResult or the reply's status.
// On a serial line without echo the command leaves in one write. The reply is read within
// one deadline: the link's time-out plus the time 38400 baud needs for the command, its echo
// and the reply, however slowly other bytes trickle in before it.
int Orlix_WykonajRozkaz(const OrlixCommand* command);

// Wynik jest statusem: the result of the last exchange is the status the instrument put in
// its reply, not one of the library's codes (a status of 1, 2 or 3 returns those numbers).
bool Orlix_WynikJestStatusem(int result);

// Where each command's tag comes from: the low 8 bits of what the source returns, by
// default the platform's rand(). A test sets its own; nullptr restores rand(). Returns the
// source it replaces (nullptr for rand()).
typedef int (*OrlixTagSource)(void);
OrlixTagSource Orlix_UstawZrodloZnacznikow(OrlixTagSource source);
