#pragma once
// Password, NOP and restart cause of any Orlix instrument.

enum { ORLIX_HASLO_CHARS = 9 };

// Haslo: the password presented by Orlix_PodajeHaslo, exactly 9 characters, default
// "PlumeKavi" (what the instruments expect). The environment variable ORLIX_HASLO, when
// set, takes its place at run time.
extern char Orlix_Haslo[ORLIX_HASLO_CHARS + 1];

// Podaje haslo: present the password (binary frame 0x44). 1 also when the password in use
// is not exactly 9 characters long.
int Orlix_PodajeHaslo(unsigned char address);
// Kasuj haslo: withdraw the password (binary frame 0x45).
int Orlix_KasujHaslo(unsigned char address);
// NOP: no operation, only an acknowledgement (binary frame 0x48).
int Orlix_NOP(unsigned char address);
// Pod kod restartu: read the cause of the last restart (text frame 0x0F).
int Orlix_PodKodRestartu(unsigned char address, unsigned char* code);
// Zamien kod restartu do tekstu: the restart code as text; text holds >= 58 characters.
void Orlix_ZamienKodRestartuDoTekstu(unsigned char code, int processorType, char* text);
