// Identification of any Orlix instrument: its type code, its software version, and the
// readable name of a type code.
//
//   type code (hex4):  group = code / 8, hardware version = code % 8 + 1

#include "orlix/services/identify.h"

#include "orlix/services/command.h"

#include "orlix/services/instrument_names.h"

#include <cstdio>

namespace {

// One hex4 reply field, no request fields.
int ReadHex4(unsigned char address, int code, int* value) {
    return Orlix_Rozkaz(address, code, {}, {{ORLIX_FIELD_HEX4, 0, nullptr, value}});
}

} // namespace

// Przedstaw sie: introduce yourself.
int Orlix_PrzedstawSie(unsigned char address, int* typeCode) {
    return ReadHex4(address, 0x03, typeCode);
}

// Pod wer oprog wewn: read the internal software version.
int Orlix_PodWerOprogWewn(unsigned char address, int* version) {
    return ReadHex4(address, 0x0B, version);
}

// Rozszerz nazwe przyrzadu: expand the instrument name.
int Orlix_RozszerzNazwePrzyrzadu(int typeCode, char* name, int softwareVersion) {
    enum { kNameSize = 130 };
    int group = typeCode / 8;
    if (group < 1 || group > ORLIX_INSTRUMENT_GROUPS) {
        std::snprintf(name, kNameSize, "%s", "Przyrząd nieznany");
        return 0;
    }
    int length = std::snprintf(name, kNameSize, "%.99s; H.Ver.:%d",
                               Orlix_NazwyPrzyrzadow[group - 1], typeCode % 8 + 1);
    if (softwareVersion != 0)
        std::snprintf(name + length, static_cast<size_t>(kNameSize - length), "; S.Ver.:%d",
                      softwareVersion);
    return 0;
}
