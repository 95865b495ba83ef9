// The modem's answers to a dial command, and the dialing state.
#include "orlix/modem/dialing.h"

#include "orlix/link/result.h"
#include "orlix/modem/at_reply.h"
#include "platform/text.h"
#include "platform/translation.h"

#include <charconv>
#include <cstdio>
#include <cstring>

unsigned char Orlix_Modem_WybieranieReczne = 0;
unsigned char Orlix_Modem_TrybWybierania = ORLIX_DIAL_TONE;
int Orlix_Modem_PredkoscPolaczenia = 0;

namespace {

const char kDialFailed[] =
    TRANSLATABLE("Orlix", "Wystąpił błąd podczas wybierania numeru połaczenia.");

struct Failure {
    const char* word;
    const char* text;
};

// In the order they are compared.
const Failure kFailures[] = {
    {"NO DIAL TONE", TRANSLATABLE("Orlix", "Brak sygnału na lini telefonicznej.")},
    {"NO CARRIER",
     TRANSLATABLE("Orlix", "Brak odpowiedzi ze strony modemu o podanym numerze połączenia.")},
    {"BUSY", TRANSLATABLE("Orlix", "Połączenie o podanym numerze jest zajęte.")},
};

// The speed after "CONNECT" (blanks skipped) into Orlix_Modem_PredkoscPolaczenia, the last one
// staying when none is given; shown is the speed in the variable. A speed too large for the
// variable leaves it as it was and is shown with its digits as the modem sent them.
void TakeSpeed(const char* afterWord, char* shown, int size) {
    const char* digits = SkipBlanks(afterWord);
    const char* end = digits;
    while (*end >= '0' && *end <= '9')
        ++end;
    int speed = 0;
    auto [stop, error] = std::from_chars(digits, end, speed);
    if (error == std::errc() && stop == end) Orlix_Modem_PredkoscPolaczenia = speed;
    if (error == std::errc::result_out_of_range)
        std::snprintf(shown, static_cast<size_t>(size), "%.*s", static_cast<int>(end - digits),
                      digits);
    else
        std::snprintf(shown, static_cast<size_t>(size), "%d", Orlix_Modem_PredkoscPolaczenia);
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
            *title = TranslatedText("Orlix", kDialFailed);
            std::snprintf(text, ORLIX_DIAL_TEXT_MAX, "%s", TranslatedText("Orlix", f.text));
            return ORLIX_NO_REPLY;
        }
    if (!StartsWithNoCase(kept, "CONNECT")) return ORLIX_OK;
    char speed[sizeof kept];
    TakeSpeed(kept + 7, speed, sizeof speed);
    *title = TranslatedText("Orlix", "Połączenie nawiązane.");
    // The format's one placeholder is kept by every translation (checked with the texts).
    const char* format =
        TranslatedText("Orlix", "Nawiązano połączenie z prędkością transmisji %sbps.");
    std::snprintf(text, ORLIX_DIAL_TEXT_MAX, format, speed);
    return ORLIX_OK;
}
