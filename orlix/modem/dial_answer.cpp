// The modem's answers to a dial command, and the dialing state.
#include "orlix/modem/dialing.h"

#include "orlix/link/result.h"
#include "orlix/modem/at_reply.h"
#include "platform/text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

unsigned char Orlix_Modem_WybieranieReczne = 0;
unsigned char Orlix_Modem_TrybWybierania = ORLIX_DIAL_TONE;
int Orlix_Modem_PredkoscPolaczenia = 0;

namespace {

const char kDialFailed[] = "Wystąpił błąd podczas wybierania numeru połaczenia.";

struct Failure {
    const char* word;
    const char* text;
};

// In the order they are compared.
const Failure kFailures[] = {
    {"NO DIAL TONE", "Brak sygnału na lini telefonicznej."},
    {"NO CARRIER", "Brak odpowiedzi ze strony modemu o podanym numerze połączenia."},
    {"BUSY", "Połączenie o podanym numerze jest zajęte."},
};

// The speed after "CONNECT" (blanks skipped); the last one stays when none is given.
void TakeSpeed(const char* afterWord) {
    const char* p = SkipBlanks(afterWord);
    if (*p < '0' || *p > '9') return;
    Orlix_Modem_PredkoscPolaczenia = static_cast<int>(std::strtol(p, nullptr, 10));
}

} // namespace

int Orlix_Modem_OcenOdpowiedz(const char* answer, const char** title, char* text) {
    *title = nullptr;
    text[0] = '\0';
    const char* start = at_reply::SkipLineEnds(answer ? answer : "");
    char kept[51] = {}; // at most 50 characters of the answer count
    std::strncpy(kept, start, 50);
    for (const Failure& f : kFailures)
        if (StartsWithNoCase(kept, f.word)) {
            *title = kDialFailed;
            std::snprintf(text, ORLIX_DIAL_TEXT_MAX, "%s", f.text);
            return ORLIX_NO_REPLY;
        }
    if (!StartsWithNoCase(kept, "CONNECT")) return ORLIX_OK;
    TakeSpeed(kept + 7);
    *title = "Połączenie nawiązane.";
    std::snprintf(text, ORLIX_DIAL_TEXT_MAX, "Nawiązano połączenie z prędkością transmisji %dbps.",
                  Orlix_Modem_PredkoscPolaczenia);
    return ORLIX_OK;
}
