#pragma once
// The Orlix text command frame.
//
// Command:  FF FF 00 | dest hex2 | src hex2 | tag hex2 | code hex2 | fields | xor hex2 | 01
// Reply:    (bytes other than 00 skipped) 00 | dest hex2 | src hex2 | tag hex2 |
//           status hex2 | fields (status 0 only) | xor hex2 | 01
// The XOR covers every character from dest to the last field, as sent.

// Result codes of every command function.
enum {
    ORLIX_OK = 0,
    ORLIX_BAD_ARGUMENT = 1,
    ORLIX_SEND_ERROR = 2,
    ORLIX_NO_REPLY = 3, // no reply, or a reply that failed a check
};

// Room for the command text: 8 fixed characters, fields, checksum and a terminator.
enum { ORLIX_TEXT_SIZE = 1100 };

// Utworz i wyslij stala czesc 1/2 rozkazu: create and send fixed part 1/2 of a command.
int Orlix_UtworzIWyslijStalaCzesc1Rozkazu(unsigned char address, int tag, int command, char* text);
int Orlix_UtworzIWyslijStalaCzesc2Rozkazu(char* text);
// Odbierz stala czesc odpowiedzi: receive the fixed part of the reply.
int Orlix_OdbierzStalaCzescOdpowiedzi(unsigned char address, int tag, char* text, int* status,
                                      unsigned char* checksum);
// Odbierz echo: receive the echo of the command text.
int Orlix_OdbierzEcho(char* text);
