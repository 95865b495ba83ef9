#pragma once
// Nazwy przyrzadow: one description per instrument type group 1..57 (row 0 is group 1),
// each at most 99 bytes.

enum { ORLIX_INSTRUMENT_GROUPS = 57 };
extern const char* const Orlix_NazwyPrzyrzadow[ORLIX_INSTRUMENT_GROUPS];
