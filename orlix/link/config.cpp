// The link configuration file "C:\Orlix.Kfg": one "#KEY value" line per setting.
#include "orlix/link/config.h"

#include "platform/keyfile.h"
#include "platform/notice.h"
#include "platform/translation.h"

#include <climits>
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

const char kDefaultPanelFile[] = "\\Orlix\\SoftWare\\LWCVI\\OrlixG.Uir";
const char kFallbackPanelFile[] = "P:\\Orlix\\SoftWare\\LWCVI\\OrlixG.UIR";
const char kDefaultServer[] = "localhost";

bool WordIs(TextWord w, const char* name) {
    return EqualsNoCaseN(w.start, w.length, name);
}

void CopyWord(TextWord w, char* out, int maxChars) {
    int n = w.length < maxChars ? w.length : maxChars;
    std::memcpy(out, w.start, static_cast<size_t>(n));
    out[n] = '\0';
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

void TakeLinkType(TextWord value) {
    if (WordIs(value, "PolaczenieBezposrednieRS")) TypLacza = ORLIX_LINK_SERIAL;
    if (WordIs(value, "PolaczeniePrzezOrlixTCP")) TypLacza = ORLIX_LINK_TCP;
    if (WordIs(value, "PolaczeniePrzezModem")) TypLacza = ORLIX_LINK_MODEM;
}

void TakeInt(TextWord value, int lo, int hi, int* setting) {
    int v;
    if (WordToInt(value, &v) && v >= lo && v <= hi) *setting = v;
}

void TakeAsk(TextWord value) {
    if (WordIs(value, "TAK")) CzyPytacOPolaczenie = 1;
    if (WordIs(value, "NIE")) CzyPytacOPolaczenie = 0;
}

// "#KEY value ..." -- the key directly after "#", the value the next word.
void TakeSettingLine(const KeyLine& line, void*) {
    const char* cursor = line.rest;
    TextWord value = NextWord(&cursor);
    double real;
    int id = 0;
    if (KeyIs(line, "NazwaZbioruZGrafika") && value.length > 0)
        CopyWord(value, NazwaZbioruZGrafika, 260);
    if (KeyIs(line, "NazwaServeraOrlixTCP") && value.length > 0)
        CopyWord(value, NazwaServeraOrlixTCP, 98);
    if (KeyIs(line, "TypLacza")) TakeLinkType(value);
    if (KeyIs(line, "NrZlaczaRS")) TakeInt(value, 1, 100, &NrZlaczaRS);
    if (KeyIs(line, "NrPortuTCP")) TakeInt(value, INT_MIN, INT_MAX, &NrPortuTCP);
    if (KeyIs(line, "NrIdProg") && WordToInt(value, &id) && id >= 0 && id <= 255)
        NrIdProg = static_cast<unsigned char>(id);
    if (KeyIs(line, "CzasOczekiwaniaRS") && WordToReal(value, &real) && real >= 0.05 && real <= 5.0)
        CzasOczekiwaniaRS = real;
    if (KeyIs(line, "TCPIP_TimeOut") && WordToReal(value, &real) && real >= 5) TCPIP_TimeOut = real;
    if (KeyIs(line, "CzyPytacOPolaczenie")) TakeAsk(value);
}

} // namespace

// Odczytaj zbior konfig: read the link configuration file.
int Orlix_OdczytajZbiorKonfig(void) {
    SetDefaults();
    return ReadKeyFile(ORLIX_CONFIG_FILE, KEY_RIGHT_AFTER_HASH, TakeSettingLine, nullptr);
}

// Odczytaj konfiguracje Orlix: read the file, then ask for the link type if so configured.
void Orlix_OdczytajKonfiguracjeOrlix(void) {
    if (Orlix_OdczytajZbiorKonfig() != 0) std::strcpy(NazwaZbioruZGrafika, kFallbackPanelFile);
    if (!CzyPytacOPolaczenie) return;
    // Escape answers -1, which is neither button: a direct serial link.
    int answer =
        AskQuestion(TranslatedText("Orlix", "Wybierz typ połączenia."),
                    TranslatedText("Orlix", "Sposób realizacji sieci Orlix."),
                    TranslatedText("Orlix", "bezpośrednie połączenia przez RS"),
                    TranslatedText("Orlix", "poprzez sieć TCP i server TCPOrlix"), nullptr, 1, -1);
    TypLacza = answer == 2 ? ORLIX_LINK_TCP : ORLIX_LINK_SERIAL;
}
