// The modem's AT functions, each one command (or the three fixed settings) on the AT
// exchange, and the module state they share with the dialogs and dialing.
#include "orlix/modem/modem.h"

#include "orlix/modem/at_exchange.h"
#include "platform/utility.h"

#include <cstdio>
#include <cstring>

double Orlix_Modem_CzasOczekiwania = 0;
unsigned char Orlix_Modem_JestEcho = 0;
unsigned char Orlix_Modem_ZnakKonca = 0;

namespace {

// A byte argument counts as a signed 8-bit value.
bool ByteIn(unsigned char value, int lo, int hi) {
    int v = static_cast<signed char>(value);
    return v >= lo && v <= hi;
}

// "ATSn?" and the number after its "OK".
int ReadRegister(int port, int reg, int* value, bool* parsed) {
    char command[at::kCommandMax];
    std::snprintf(command, sizeof command, "ATS%d?", reg);
    at::Reply reply;
    int result = at::Command(port, command, false, &reply);
    *parsed =
        result == ORLIX_OK &&
        at_reply::ParseValue(at::Answer(reply, static_cast<int>(std::strlen(command)) + 1), value);
    return result;
}

// "ATSn=ddd".
int WriteRegister(int port, int reg, int value) {
    char command[at::kCommandMax];
    std::snprintf(command, sizeof command, "ATS%d=%03d", reg, value);
    return at::Command(port, command, false);
}

// A register read into an int, which keeps its value when no number came.
int ReadIntRegister(int port, int reg, int* out) {
    if (!at::ValidPort(port) || !out) return ORLIX_BAD_ARGUMENT;
    int value = 0;
    bool parsed = false;
    int result = ReadRegister(port, reg, &value, &parsed);
    if (parsed) *out = value;
    return result;
}

// A register of time in units of 1/perSecond s, read into seconds; kept when no number came.
int ReadTimeRegister(int port, int reg, double perSecond, double* seconds) {
    if (!at::ValidPort(port) || !seconds) return ORLIX_BAD_ARGUMENT;
    int value = 0;
    bool parsed = false;
    int result = ReadRegister(port, reg, &value, &parsed);
    if (parsed) *seconds = value / perSecond;
    return result;
}

int WriteIntRegister(int port, int reg, int value, int hi) {
    if (!at::ValidPort(port) || value < 0 || value > hi) return ORLIX_BAD_ARGUMENT;
    return WriteRegister(port, reg, value);
}

// A command with one digit argument of a range.
int DigitCommand(int port, const char* prefix, unsigned char value, int hi, bool slow) {
    if (!at::ValidPort(port) || !ByteIn(value, 0, hi)) return ORLIX_BAD_ARGUMENT;
    char command[at::kCommandMax];
    std::snprintf(command, sizeof command, "%s%d", prefix, static_cast<int>(value));
    return at::Command(port, command, slow);
}

int PlainCommand(int port, const char* command, bool slow = false) {
    if (!at::ValidPort(port)) return ORLIX_BAD_ARGUMENT;
    return at::Command(port, command, slow);
}

int SpeedCommand(int port, const char* prefix, unsigned char speedIndex) {
    if (!at::ValidPort(port) || !ByteIn(speedIndex, 0, ORLIX_MODEM_SPEEDS - 1))
        return ORLIX_BAD_ARGUMENT;
    char command[at::kCommandMax];
    std::snprintf(command, sizeof command, "%s%d", prefix, Orlix_Modem_KodPredkosci(speedIndex));
    return at::Command(port, command, false);
}

// The fixed settings after the first: no time-out setting, flush or drain.
int FollowingCommand(int port, const char* command) {
    return at::Exchange(port, command, {.prepare = false, .drain = false});
}

} // namespace

int Orlix_Modem_KodPredkosci(int speedIndex) {
    // Indexes run by speed; the modem's codes for 28000..33600 bit/s are out of that order.
    static const int kOutOfOrder[] = {17, 14, 18, 19, 15, 20, 21, 16}; // indexes 14..21
    if (speedIndex < 0 || speedIndex >= ORLIX_MODEM_SPEEDS) return -1;
    if (speedIndex >= 14 && speedIndex <= 21) return kOutOfOrder[speedIndex - 14];
    return speedIndex;
}

// Pod product type: the first line of the "ATI3" reply, with no "OK" needed; a text of
// fewer than 5 characters beeps.
int Orlix_Modem_PodProductType(int port, char* productText) {
    if (!at::ValidPort(port) || !productText) return ORLIX_BAD_ARGUMENT;
    at::Reply reply;
    int sent = 0;
    int result = at::Exchange(port, "ATI3", {.okAnywhere = false}, &reply, &sent);
    if (result != ORLIX_OK) return result;
    if (at_reply::CopyLine(at::Answer(reply, sent), ORLIX_MODEM_TEXT_MAX, productText) < 5)
        CVI_Beep();
    return ORLIX_OK;
}

// Identyfikuj modem: "ATE1"; any answer sets the echo flag, and the "OK" must come after
// the echo of "ATE1" and its CR, when the modem (its echo off until now) sent that echo.
int Orlix_IdentyfikujModem(int port, char* productText) {
    if (!at::ValidPort(port) || !productText) return ORLIX_BAD_ARGUMENT;
    at::Reply reply;
    int sent = 0;
    int result = at::Exchange(port, "ATE1", {.drain = false, .okAnywhere = false}, &reply, &sent);
    if (result != ORLIX_OK) return result;
    Orlix_Modem_JestEcho = 1;
    int echo = std::strncmp(reply.text, "ATE1\r", static_cast<size_t>(sent)) == 0 ? sent : 0;
    if (reply.length <= echo || !at_reply::HasOk(reply.text + echo)) return ORLIX_NO_REPLY;
    return Orlix_Modem_PodProductType(port, productText);
}

int Orlix_Modem_LocalEcho(int port, unsigned char on) {
    if (!at::ValidPort(port) || !ByteIn(on, 0, 1)) return ORLIX_BAD_ARGUMENT;
    return at::Command(port, on ? "ATE1" : "ATE0", false);
}

int Orlix_Modem_LocalEchoDanych(int port, unsigned char on) {
    if (!at::ValidPort(port) || !ByteIn(on, 0, 1)) return ORLIX_BAD_ARGUMENT;
    return at::Command(port, on ? "ATF0" : "ATF1", false);
}

int Orlix_Modem_ZapUstawieniaStaleDlaOrlix(int port) {
    int result = PlainCommand(port, "ATQ0");
    if (result == ORLIX_OK) result = FollowingCommand(port, "ATV1");
    if (result == ORLIX_OK) result = FollowingCommand(port, "ATX4");
    return result;
}

int Orlix_Modem_ZapKonfiguracjeStartowa(int port, unsigned char profile) {
    return DigitCommand(port, "ATY", profile, 4, true);
}

int Orlix_Modem_ZapTrybUstPredkosciRS(int port, unsigned char mode) {
    return DigitCommand(port, "AT&B", mode, 2, false);
}

int Orlix_Modem_MinPredNaLaczuTelefon(int port, unsigned char speedIndex) {
    return SpeedCommand(port, "AT&N", speedIndex);
}

int Orlix_Modem_MaxPredNaLaczuTelefon(int port, unsigned char speedIndex) {
    return SpeedCommand(port, "AT&U", speedIndex);
}

// The "OK" is looked for in the 50 characters kept after the echo and the line ends.
int Orlix_Modem_PodNrTelZPamieci(int port, unsigned char slot, char* number) {
    if (!at::ValidPort(port) || !ByteIn(slot, 0, 3) || !number) return ORLIX_BAD_ARGUMENT;
    char command[at::kCommandMax];
    std::snprintf(command, sizeof command, "AT&Z%d?", slot);
    at::Reply reply;
    int sent = 0;
    int result = at::Exchange(port, command, {.seconds = at::Timeout(false), .okAnywhere = false},
                              &reply, &sent);
    if (result != ORLIX_OK) return result;
    char kept[ORLIX_MODEM_TEXT_MAX + 1] = {};
    std::strncpy(kept, at::Answer(reply, sent), ORLIX_MODEM_TEXT_MAX);
    if (!at_reply::HasOk(kept)) return ORLIX_NO_REPLY;
    // An empty slot is an empty line before the "OK": what follows the line ends is then
    // the result line itself, and no number.
    if (at_reply::StartsWithResult(kept))
        number[0] = '\0';
    else
        at_reply::CopyLine(kept, ORLIX_MODEM_TEXT_MAX, number);
    return ORLIX_OK;
}

// The "OK" is looked for after the echo only.
int Orlix_Modem_ZapNrTelDoPamieci(int port, unsigned char slot, const char* number) {
    if (!at::ValidPort(port) || !ByteIn(slot, 0, 3) || !number ||
        std::strlen(number) > ORLIX_MODEM_TEXT_MAX)
        return ORLIX_BAD_ARGUMENT;
    char command[at::kCommandMax];
    std::snprintf(command, sizeof command, "AT&Z%d=%s", slot, number);
    at::Reply reply;
    int sent = 0;
    int result = at::Exchange(port, command, {.seconds = at::Timeout(true), .okAnywhere = false},
                              &reply, &sent);
    if (result != ORLIX_OK) return result;
    const char* after = at_reply::AfterEcho(reply.text, sent, Orlix_Modem_JestEcho == 1);
    return at_reply::HasOk(after) ? ORLIX_OK : ORLIX_NO_REPLY;
}

int Orlix_Modem_PodOdbierzPolaczeniePoSygnalach(int port, int* rings) {
    return ReadIntRegister(port, 0, rings);
}

int Orlix_Modem_PodZnakKoncaTransmisjiDanych(int port, unsigned char* character) {
    if (!at::ValidPort(port) || !character) return ORLIX_BAD_ARGUMENT;
    int value = 0;
    bool parsed = false;
    int result = ReadRegister(port, 2, &value, &parsed);
    if (parsed) *character = static_cast<unsigned char>(value);
    return result;
}

int Orlix_Modem_PodCzasOczekiwaniaNaPolaczenie(int port, int* seconds) {
    return ReadIntRegister(port, 7, seconds);
}

int Orlix_Modem_PodCzasTrwaniaPauzy(int port, int* pause) {
    return ReadIntRegister(port, 8, pause);
}

int Orlix_Modem_PodMaxCzasZaklocenNaLaczu(int port, double* seconds) {
    return ReadTimeRegister(port, 10, 10.0, seconds);
}

int Orlix_Modem_PodCzasOchronny(int port, double* seconds) {
    return ReadTimeRegister(port, 12, 50.0, seconds);
}

int Orlix_Modem_ZapOdbierzPolaczeniePoSygnalach(int port, int rings) {
    return WriteIntRegister(port, 0, rings, 250);
}

int Orlix_Modem_ZapZnakKoncaTransmisjiDanych(int port, unsigned char character) {
    if (!at::ValidPort(port) || !ByteIn(character, 0, 127)) return ORLIX_BAD_ARGUMENT;
    return WriteRegister(port, 2, character);
}

int Orlix_Modem_ZapCzasOczekiwaniaNaPolaczenie(int port, int seconds) {
    return WriteIntRegister(port, 7, seconds, 250);
}

int Orlix_Modem_ZapCzasTrwaniaPauzy(int port, int pause) {
    return WriteIntRegister(port, 8, pause, 250);
}

int Orlix_Modem_ZapMaxCzasZaklocenNaLaczu(int port, double seconds) {
    bool inRange = seconds == ORLIX_MODEM_DISTURB_OFF || (seconds >= 0 && seconds <= 25.0);
    if (!at::ValidPort(port) || !inRange) return ORLIX_BAD_ARGUMENT;
    return WriteRegister(port, 10, RoundRealToNearestInteger(seconds * 10));
}

int Orlix_ResetujModem(int port, unsigned char profile) {
    return DigitCommand(port, "ATZ", profile, 5, false);
}

int Orlix_Modem_ZapUstDoKonfUzytkownika(int port, unsigned char profile) {
    return DigitCommand(port, "AT&W", profile, 1, true);
}

int Orlix_Modem_Testuj(int port, unsigned char test) {
    if (!at::ValidPort(port) || !ByteIn(test, 0, 7)) return ORLIX_BAD_ARGUMENT;
    char command[at::kCommandMax];
    std::snprintf(command, sizeof command, "AT&T%d", test < 2 ? test : test + 1);
    return at::Command(port, command, false);
}

int Orlix_Modem_PodniesSluchawke(int port) {
    return PlainCommand(port, "ATH1");
}

int Orlix_Modem_OdluzSluchawke(int port) {
    return PlainCommand(port, "ATH0");
}

int Orlix_Modem_ZablokujSprSygnaluNaLaczu(int port) {
    return PlainCommand(port, "ATX1");
}

// The escape character three times, no CR and no pause before it; an escape character of 0
// makes the sequence empty.
int Orlix_Modem_ZakonczTrybTransmisjiDanych(int port) {
    if (!at::ValidPort(port)) return ORLIX_BAD_ARGUMENT;
    char escape[4] = {};
    std::memset(escape, Orlix_Modem_ZnakKonca, 3);
    return at::Exchange(port, escape, {.seconds = at::Timeout(true), .addCr = false});
}

int Orlix_RozlaczModem(int port) {
    if (!at::ValidPort(port)) return ORLIX_BAD_ARGUMENT;
    Orlix_Modem_CzasOczekiwania = 0.2;
    Orlix_Modem_ZakonczTrybTransmisjiDanych(port);
    Orlix_Modem_OdluzSluchawke(port);
    int result = Orlix_Modem_ZapUstawieniaStaleDlaOrlix(port);
    Orlix_Modem_CzasOczekiwania = 0.5;
    return result;
}
