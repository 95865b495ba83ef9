#pragma once
// Identification of any Orlix instrument.

// Przedstaw sie: introduce yourself (command 0x03); the 16-bit type code.
int Orlix_PrzedstawSie(unsigned char address, int* typeCode);
// Pod wer oprog wewn: read the internal software version (command 0x0B).
int Orlix_PodWerOprogWewn(unsigned char address, int* version);
// Rozszerz nazwe przyrzadu: expand the instrument name (name holds >= 130 characters).
int Orlix_RozszerzNazwePrzyrzadu(int typeCode, char* name, int softwareVersion);
