// Password, NOP (binary frame) and the restart cause (text frame 0x0F).
//
//   password  FF FF 00 | addr | 44 | 9 password characters | 8C | 01
//   withdraw  FF FF 00 | addr | 45 | 83 | 01
//   NOP       FF FF 00 | addr | 48 | 83 | 01
//   answer    00 | addr | 82 | 01
//   restart   text frame 0x0F, reply field: the restart code, hex2

#include "orlix/services/password.h"

#include "orlix/link/config.h"
#include "orlix/services/binframe.h"
#include "orlix/services/command.h"

#include <cstdlib>
#include <cstring>

char Orlix_Haslo[ORLIX_HASLO_CHARS + 1] = "PlumeKavi";

namespace {

// The password sent: the environment's, when set, else the setting.
const char* PasswordInUse(void) {
    const char* fromEnvironment = std::getenv("ORLIX_HASLO");
    return fromEnvironment != nullptr ? fromEnvironment : Orlix_Haslo;
}

int AcknowledgedCommand(unsigned char address, int code, const char* data, int count) {
    int result = Orlix_WyslijRamkeBinarna(address, code, data, count);
    if (result != ORLIX_OK) return result;
    return Orlix_OdbierzPotwierdzenie(address);
}

// Restart causes, bit 4 down to bit 0.
struct RestartCause {
    unsigned mask;
    const char* text;
};
constexpr RestartCause kRestartCauses[] = {
    {0x10, "JTAG"},           {0x08, "WatchDog"},       {0x04, "Brown-Out"},
    {0x02, "External input"}, {0x01, "Power On Reset"},
};

} // namespace

int Orlix_PodajeHaslo(unsigned char address) {
    const char* password = PasswordInUse();
    if (address < 2 || std::strlen(password) != ORLIX_HASLO_CHARS) return ORLIX_BAD_ARGUMENT;
    return AcknowledgedCommand(address, ORLIX_BIN_PODAJ_HASLO, password, ORLIX_HASLO_CHARS);
}

int Orlix_KasujHaslo(unsigned char address) {
    if (address < 2) return ORLIX_BAD_ARGUMENT;
    return AcknowledgedCommand(address, ORLIX_BIN_KASUJ_HASLO, nullptr, 0);
}

int Orlix_NOP(unsigned char address) {
    if (NrZlaczaRS < 1 || NrZlaczaRS > 4 || address < 2) return ORLIX_BAD_ARGUMENT;
    return AcknowledgedCommand(address, ORLIX_BIN_NOP, nullptr, 0);
}

int Orlix_PodKodRestartu(unsigned char address, unsigned char* code) {
    return Orlix_Rozkaz(address, 0x0F, {}, {{ORLIX_FIELD_HEX2, 0, nullptr, code}});
}

void Orlix_ZamienKodRestartuDoTekstu(unsigned char code, int processorType, char* text) {
    text[0] = '\0';
    if (processorType == 2) {
        std::strcpy(text, "funkcja jeszcze nie rozpisana");
        return;
    }
    if (processorType != 1 && processorType != 3) {
        std::strcpy(text, "nieznany typ procesora");
        return;
    }
    for (const RestartCause& cause : kRestartCauses) {
        if ((code & cause.mask) == 0) continue;
        if (text[0] != '\0') std::strcat(text, ", ");
        std::strcat(text, cause.text);
    }
    if (text[0] == '\0') std::strcpy(text, "przyczyna nieznana");
}
