#pragma once
// The binary frame of the password, NOP and I/O commands: raw bytes, no source address,
// no tag, no checksum.
//
//   PC -> instrument:  FF FF 00 | addr | code | data (n bytes) | 0x80 + 3 + n | 01
//   instrument -> PC:  (bytes other than 00 skipped) 00 | addr | reply data (m) |
//                      0x80 + 2 + m | 01
//
// The length byte counts the bytes from the 00 to the last data byte, in its low 8 bits.
// Over the TCP relay the message payload is addr, code, data and the length byte.

#include "orlix/link/result.h"

// Binary-frame command codes.
enum {
    ORLIX_BIN_PODAJ_HASLO = 0x44, // present the password
    ORLIX_BIN_KASUJ_HASLO = 0x45, // withdraw the password
    ORLIX_BIN_POD_WEWY = 0x46,    // read I/O cells
    ORLIX_BIN_ZAP_WEWY = 0x47,    // write I/O cells
    ORLIX_BIN_NOP = 0x48,         // no operation
};

// The plain acknowledgement's length byte: 00, addr, 0x82, 01.
enum { ORLIX_BIN_ACK_LENGTH = 0x82 };

// Dlugosc ramki binarnej: the length byte of a request carrying n data bytes.
int Orlix_DlugoscRamkiBinarnej(int dataBytes);

// Rozpocznij ramke binarna: flush both queues (2 when either leaves an error), then write
// FF FF 00, the address and the code one byte at a time.
int Orlix_RozpocznijRamkeBinarna(unsigned char address, int code);
// Zapisz dane ramki binarnej: write count data bytes of the frame begun (one write).
void Orlix_ZapiszDaneRamkiBinarnej(const char* data, int count);
// Zakoncz ramke binarna: write the length byte, wait for the output queue to drain, throw
// the echo away with a flush (2 on error), then write the end byte 01. The flush comes
// before the end byte, so the instrument's answer (which it sends after 01) is never
// flushed with the echo. On an echoing line the echo is first read back (bounded by the
// time-out), so an echo that is still on its way is not taken for the reply.
int Orlix_ZakonczRamkeBinarna(int lengthByte);
// Wyslij ramke binarna: the whole request with data in one write (count may be 0).
int Orlix_WyslijRamkeBinarna(unsigned char address, int code, const char* data, int count);

// Odbierz poczatek ramki binarnej: skip to the 00 start byte and check the address byte. 0
// or 3. The reply's deadline (Orlix_ZacznijOdpowiedz) runs from here to the end of the reply:
// other bytes are skipped until then.
int Orlix_OdbierzPoczatekRamkiBinarnej(unsigned char address);
// Odbierz koniec ramki binarnej: the length byte must be lengthByte, then 01. 0 or 3.
int Orlix_OdbierzKoniecRamkiBinarnej(int lengthByte);
// Odbierz potwierdzenie: the plain acknowledgement from address. 0 or 3.
int Orlix_OdbierzPotwierdzenie(unsigned char address);
