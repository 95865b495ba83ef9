// The link configuration file "C:\Orlix.Kfg": one "#KEY value" line per setting.
#include "orlix/link/config.h"

#include "platform/files.h"
#include "platform/userint.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

// The settings hold their defaults from the start, so a link opened without reading
// the file first still has usable time-outs.
char NazwaZbioruZGrafika[261] = "\\Orlix\\SoftWare\\LWCVI\\OrlixG.Uir";
unsigned char TypLacza = 0;
int NrZlaczaRS = 2;
unsigned char NrIdProg = 113;
double CzasOczekiwaniaRS = 0.5;
int NrPortuTCP = 66;
char NazwaServeraOrlixTCP[99] = "localhost";
double TCPIP_TimeOut = 500;
int CzyPytacOPolaczenie = 1;

namespace {

enum { kMaxLine = 600 };

const char kDefaultPanelFile[] = "\\Orlix\\SoftWare\\LWCVI\\OrlixG.Uir";
const char kFallbackPanelFile[] = "P:\\Orlix\\SoftWare\\LWCVI\\OrlixG.UIR";
const char kDefaultServer[] = "localhost";

// One blank-free word of a line.
struct Word {
    const char* start;
    int length;
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

Word NextWord(const char** cursor) {
    const char* p = *cursor;
    while (IsBlank(*p))
        ++p;
    const char* start = p;
    while (*p && !IsBlank(*p))
        ++p;
    *cursor = p;
    return {start, static_cast<int>(p - start)};
}

char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameIgnoringCase(Word w, const char* name) {
    if (w.length != static_cast<int>(std::strlen(name))) return false;
    for (int i = 0; i < w.length; ++i)
        if (Upper(w.start[i]) != Upper(name[i])) return false;
    return true;
}

void CopyWord(Word w, char* out, int maxChars) {
    int n = w.length < maxChars ? w.length : maxChars;
    std::memcpy(out, w.start, static_cast<size_t>(n));
    out[n] = '\0';
}

// The whole word must be the number; the decimal point is always ".".
bool ParseInt(Word w, int* value) {
    const char* begin = w.start + (w.length > 0 && w.start[0] == '+' ? 1 : 0);
    auto [end, ec] = std::from_chars(begin, w.start + w.length, *value);
    return w.length > 0 && ec == std::errc() && end == w.start + w.length;
}

bool ParseReal(Word w, double* value) {
    const char* begin = w.start + (w.length > 0 && w.start[0] == '+' ? 1 : 0);
    auto [end, ec] = std::from_chars(begin, w.start + w.length, *value);
    return w.length > 0 && ec == std::errc() && end == w.start + w.length && std::isfinite(*value);
}

void SetDefaults() {
    std::strcpy(NazwaZbioruZGrafika, kDefaultPanelFile);
    TypLacza = ORLIX_LINK_SERIAL;
    NrZlaczaRS = 2;
    CzasOczekiwaniaRS = 0.5;
    NrPortuTCP = 66;
    std::strcpy(NazwaServeraOrlixTCP, kDefaultServer);
    TCPIP_TimeOut = 500;
    NrIdProg = 113;
    CzyPytacOPolaczenie = 1;
}

void TakeLinkType(Word value) {
    if (SameIgnoringCase(value, "PolaczenieBezposrednieRS")) TypLacza = ORLIX_LINK_SERIAL;
    if (SameIgnoringCase(value, "PolaczeniePrzezOrlixTCP")) TypLacza = ORLIX_LINK_TCP;
    if (SameIgnoringCase(value, "PolaczeniePrzezModem")) TypLacza = ORLIX_LINK_MODEM;
}

void TakeInt(Word value, int lo, int hi, int* setting) {
    int v;
    if (ParseInt(value, &v) && v >= lo && v <= hi) *setting = v;
}

void TakeAsk(Word value) {
    if (SameIgnoringCase(value, "TAK")) CzyPytacOPolaczenie = 1;
    if (SameIgnoringCase(value, "NIE")) CzyPytacOPolaczenie = 0;
}

// "#KEY value ..." -- the key directly after "#", the value the next word.
void TakeSettingLine(const char* line) {
    const char* cursor = line + 1;
    Word key = IsBlank(*cursor) ? Word{cursor, 0} : NextWord(&cursor);
    Word value = NextWord(&cursor);
    double real;
    int id = 0;
    if (SameIgnoringCase(key, "NazwaZbioruZGrafika") && value.length > 0)
        CopyWord(value, NazwaZbioruZGrafika, 260);
    if (SameIgnoringCase(key, "NazwaServeraOrlixTCP") && value.length > 0)
        CopyWord(value, NazwaServeraOrlixTCP, 98);
    if (SameIgnoringCase(key, "TypLacza")) TakeLinkType(value);
    if (SameIgnoringCase(key, "NrZlaczaRS")) TakeInt(value, 1, 100, &NrZlaczaRS);
    if (SameIgnoringCase(key, "NrPortuTCP")) TakeInt(value, INT_MIN, INT_MAX, &NrPortuTCP);
    if (SameIgnoringCase(key, "NrIdProg") && ParseInt(value, &id) && id >= 0 && id <= 255)
        NrIdProg = static_cast<unsigned char>(id);
    if (SameIgnoringCase(key, "CzasOczekiwaniaRS") && ParseReal(value, &real) && real >= 0.05 &&
        real <= 5.0)
        CzasOczekiwaniaRS = real;
    if (SameIgnoringCase(key, "TCPIP_TimeOut") && ParseReal(value, &real) && real >= 5)
        TCPIP_TimeOut = real;
    if (SameIgnoringCase(key, "CzyPytacOPolaczenie")) TakeAsk(value);
}

} // namespace

// Odczytaj zbior konfig: read the link configuration file.
int Orlix_OdczytajZbiorKonfig(void) {
    SetDefaults();
    int file = CVI_OpenFile(ORLIX_CONFIG_FILE, VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_ASCII);
    if (file < 0) return -1;
    char line[kMaxLine + 1];
    while (ReadLine(file, line, kMaxLine) >= 0)
        if (line[0] == '#') TakeSettingLine(line);
    CVI_CloseFile(file);
    return 0;
}

// Odczytaj konfiguracje Orlix: read the file, then ask for the link type if so configured.
void Orlix_OdczytajKonfiguracjeOrlix(void) {
    if (Orlix_OdczytajZbiorKonfig() != 0) std::strcpy(NazwaZbioruZGrafika, kFallbackPanelFile);
    if (!CzyPytacOPolaczenie) return;
    int answer = GenericMessagePopup("Wybierz typ połączenia.", "Sposób realizacji sieci Orlix.",
                                     "bezpośrednie połączenia przez RS",
                                     "poprzez sieć TCP i server TCPOrlix", nullptr, 1, -1);
    TypLacza = answer == 2 ? ORLIX_LINK_TCP : ORLIX_LINK_SERIAL;
}
