// The modem configuration dialog: on opening it sends the settings it remembers and shows
// what the modem holds; afterwards each change goes to the modem at once.
#include "orlix/modem/modem_dialogs.h"

#include "orlix/modem/at_exchange.h"
#include "orlix/services/dialogs.h"
#include "platform/translation.h"
#include "platform/userint.h"

#include <cstring>

namespace {

// Both modem dialogs keep their panel state in this one file, and the number below picks this
// dialog's slot in it: 1 here, 2 for the connect dialog, so the two must differ.
const char kStateFile[] = "Orlix.Gkp";
enum { kConfigState = 1 };
// The title of every failure popup; Report translates it together with the message it is given.
const char kFailed[] = TRANSLATABLE("Orlix", "Wystąpił błąd.");

// The registers as last read from the modem; a read that fails leaves them.
struct Registers {
    // Filled by ShowRegisters from S0; a failing read keeps the previous value, which is then
    // shown again.
    int rings = 0;      // S0
    int wait = 0;       // S7
    int pause = 0;      // S8
    // Kept in seconds, so 25.5 (ORLIX_MODEM_DISTURB_OFF) means the carrier-loss check is off.
    double disturb = 0; // S10, seconds
} g_registers;

// A popup appears only when the result differs from ORLIX_OK; success stays silent.
void Report(int result, const char* text) {
    if (result != ORLIX_OK)
        MessagePopup(TranslatedText("Orlix", kFailed), TranslatedText("Orlix", text));
}

// The remembered settings, sent in the order the modem needs them; results not shown.
void SendSettings(int panel, int port) {
    // The module's echo flag is set from the control before "ATE" goes out, because dialing reads
    // it to decide whether to read back the echo of its command.
    Orlix_Modem_JestEcho = CtrlValue<unsigned char>(panel, MCFG_CMD_ECHO);
    Orlix_Modem_LocalEcho(port, Orlix_Modem_JestEcho);
    Orlix_Modem_LocalEchoDanych(port, CtrlValue<unsigned char>(panel, MCFG_DATA_ECHO));
    // The fixed reply form comes after the echo settings and before the profile and speed
    // commands.
    Orlix_Modem_ZapUstawieniaStaleDlaOrlix(port);
    Orlix_Modem_ZapKonfiguracjeStartowa(port, CtrlValue<unsigned char>(panel, MCFG_STARTUP));
    Orlix_Modem_ZapTrybUstPredkosciRS(port, CtrlValue<unsigned char>(panel, MCFG_SERIAL_SPEED));
    Orlix_Modem_MinPredNaLaczuTelefon(port, CtrlValue<unsigned char>(panel, MCFG_MIN_SPEED));
    Orlix_Modem_MaxPredNaLaczuTelefon(port, CtrlValue<unsigned char>(panel, MCFG_MAX_SPEED));
}

// The item value of each entry is its slot 0..3, which StoreNumber later reads back as the list's
// value; a failed read shows "brak numeru" instead of the buffer.
void ShowNumbers(int panel, int port) {
    for (int slot = 0; slot < 4; ++slot) {
        // A zeroed buffer of 51 bytes keeps a number of at most 50 characters terminated.
        char number[ORLIX_MODEM_TEXT_MAX + 1] = {};
        int result = Orlix_Modem_PodNrTelZPamieci(port, static_cast<unsigned char>(slot), number);
        ReplaceListItem(panel, MCFG_NUMBERS, slot,
                        result == ORLIX_OK ? number : TranslatedText("Orlix", "brak numeru"), slot);
    }
}

void ShowEscape(int panel) {
    // The escape character is shown as a one-character string.
    char text[2] = {static_cast<char>(Orlix_Modem_ZnakKonca), '\0'};
    SetCtrlVal(panel, MCFG_ESCAPE, text);
}

// S10 at 25.5 s means the check is off: the value control is dimmed and keeps its value.
void ShowDisturbance(int panel) {
    // This is an exact comparison with 25.5. Any other value, for example 25.0, counts as on and
    // is written into the value control.
    bool off = g_registers.disturb == ORLIX_MODEM_DISTURB_OFF;
    SetCtrlAttribute(panel, MCFG_DISTURB, ATTR_DIMMED, off ? 1 : 0);
    if (!off) SetCtrlVal(panel, MCFG_DISTURB, g_registers.disturb);
    SetCtrlVal(panel, MCFG_DISTURB_CHECK, off ? 0 : 1);
}

// Every read result is ignored, and each value is shown whether it was freshly read or left from
// before. The escape character goes into the module global that dialing also uses.
void ShowRegisters(int panel, int port) {
    Orlix_Modem_PodOdbierzPolaczeniePoSygnalach(port, &g_registers.rings);
    SetCtrlVal(panel, MCFG_RINGS, g_registers.rings);
    Orlix_Modem_PodZnakKoncaTransmisjiDanych(port, &Orlix_Modem_ZnakKonca);
    ShowEscape(panel);
    Orlix_Modem_PodCzasOczekiwaniaNaPolaczenie(port, &g_registers.wait);
    SetCtrlVal(panel, MCFG_WAIT, g_registers.wait);
    Orlix_Modem_PodCzasTrwaniaPauzy(port, &g_registers.pause);
    SetCtrlVal(panel, MCFG_PAUSE, g_registers.pause);
    Orlix_Modem_PodMaxCzasZaklocenNaLaczu(port, &g_registers.disturb);
    ShowDisturbance(panel);
}

// A new number for the slot of the list entry; the entry shows it whatever the modem says.
void StoreNumber(int panel, int port) {
    // The list's value is the item value of the selected entry, that is its slot.
    int slot = CtrlValue<int>(panel, MCFG_NUMBERS);
    char number[ORLIX_MODEM_TEXT_MAX + 1] = {};
    // The limit of 50 leaves the 51st byte for the terminating NUL.
    PromptPopup(TranslatedText("Orlix", "Podaj nowy numer telefonu."),
                TranslatedText("Orlix", "Wpisz"), number, ORLIX_MODEM_TEXT_MAX);
    int result = Orlix_Modem_ZapNrTelDoPamieci(port, static_cast<unsigned char>(slot), number);
    // The entry is replaced before Report runs, so it shows the typed number even when the store
    // failed.
    ReplaceListItem(panel, MCFG_NUMBERS, slot, number, slot);
    Report(result,
           TRANSLATABLE("Orlix",
                        "Zapis ustawień do konfiguracji użytkownika nr1 wykonany niepoprawnie."));
}

void SendEscape(int panel, int port) {
    char text[8] = {};
    // Only the first character of the control's text becomes the escape character. The global is
    // updated before the write, whatever its result.
    GetCtrlVal(panel, MCFG_ESCAPE, text, sizeof text);
    Orlix_Modem_ZnakKonca = static_cast<unsigned char>(text[0]);
    Report(Orlix_Modem_ZapZnakKoncaTransmisjiDanych(port, Orlix_Modem_ZnakKonca),
           TRANSLATABLE("Orlix",
                        "Rozkaz zapisu znaku końca transmisji danych wykonany niepoprawnie."));
}

void SwitchDisturbanceCheck(int panel, int port) {
    // When the check is on, the number the value control kept while dimmed is sent. When it is
    // off, 25.5 is sent and the control keeps its number for a later switch-on.
    if (CtrlValue<int>(panel, MCFG_DISTURB_CHECK)) {
        double seconds = CtrlValue<double>(panel, MCFG_DISTURB);
        SetCtrlAttribute(panel, MCFG_DISTURB, ATTR_DIMMED, 0);
        Report(Orlix_Modem_ZapMaxCzasZaklocenNaLaczu(port, seconds),
               TRANSLATABLE(
                   "Orlix",
                   "Rozkaz odblokowania kontroli czasu zakłóceń na łączu wykonany niepoprawnie."));
    } else {
        SetCtrlAttribute(panel, MCFG_DISTURB, ATTR_DIMMED, 1);
        Report(Orlix_Modem_ZapMaxCzasZaklocenNaLaczu(port, ORLIX_MODEM_DISTURB_OFF),
               TRANSLATABLE(
                   "Orlix",
                   "Rozkaz zablokowania kontroli czasu zakłóceń na łączu wykonany niepoprawnie."));
    }
}

// The controls whose value goes to the modem with one function taking a byte.
struct ByteSetting {
    int control;
    int (*send)(int port, unsigned char value);
    const char* failure;
};
// SendSetting searches this table first, so a control listed in both tables would only ever reach
// its byte function.
const ByteSetting kByteSettings[] = {
    {MCFG_MAX_SPEED, Orlix_Modem_MaxPredNaLaczuTelefon,
     TRANSLATABLE("Orlix", "Zapis maksymalnej prędkości połączenia wykonany niepoprawnie.")},
    {MCFG_MIN_SPEED, Orlix_Modem_MinPredNaLaczuTelefon,
     TRANSLATABLE("Orlix", "Zapis minimalnej prędkości połączenia wykonany niepoprawnie.")},
    {MCFG_SERIAL_SPEED, Orlix_Modem_ZapTrybUstPredkosciRS,
     TRANSLATABLE("Orlix",
                  "Zapis trybu ustanawiania prędkości na łączu RS wykonany niepoprawnie.")},
    {MCFG_STARTUP, Orlix_Modem_ZapKonfiguracjeStartowa,
     TRANSLATABLE("Orlix", "Zapis konfiguracji startowej niepoprawny.")},
    {MCFG_DATA_ECHO, Orlix_Modem_LocalEchoDanych,
     TRANSLATABLE("Orlix", "Zapis aktywności echa lokalnego danych niepoprawny.")},
};

// The numeric controls of registers written with one function taking an int.
struct IntSetting {
    int control;
    int (*send)(int port, int value);
    const char* failure;
};
// Controls read as int and written with a three-digit register value.
const IntSetting kIntSettings[] = {
    {MCFG_RINGS, Orlix_Modem_ZapOdbierzPolaczeniePoSygnalach,
     TRANSLATABLE(
         "Orlix",
         "Rozkaz zapisu ilości sygnałów przy odbieraniu połączenia wykonany niepoprawnie.")},
    {MCFG_WAIT, Orlix_Modem_ZapCzasOczekiwaniaNaPolaczenie,
     TRANSLATABLE("Orlix", "Rozkaz zapisu czasu oczekiwania na połączenie wykonany niepoprawnie.")},
    {MCFG_PAUSE, Orlix_Modem_ZapCzasTrwaniaPauzy,
     TRANSLATABLE("Orlix", "Rozkaz zapisu czasu trwania pauzy wykonany niepoprawnie.")},
};

// Returns true once the control was found and its value sent, whatever the result; false hands the
// control to HandleEvent's switch.
bool SendSetting(int panel, int port, int control) {
    for (const ByteSetting& s : kByteSettings)
        if (s.control == control) {
            Report(s.send(port, CtrlValue<unsigned char>(panel, control)), s.failure);
            return true;
        }
    for (const IntSetting& s : kIntSettings)
        if (s.control == control) {
            Report(s.send(port, CtrlValue<int>(panel, control)), s.failure);
            return true;
        }
    return false;
}

void HandleEvent(int panel, int port, int control) {
    // Plain settings end here; the switch covers buttons and controls with steps of their own.
    if (SendSetting(panel, port, control)) return;
    switch (control) {
    case MCFG_CMD_ECHO:
        Orlix_Modem_JestEcho = CtrlValue<unsigned char>(panel, MCFG_CMD_ECHO);
        return Report(Orlix_Modem_LocalEcho(port, Orlix_Modem_JestEcho),
                      TRANSLATABLE("Orlix", "Zapis aktywności echa lokalnego niepoprawny."));
    // The profile and test kind come from their own controls, which do nothing when committed
    // alone.
    case MCFG_RESET:
        return Report(Orlix_ResetujModem(port, CtrlValue<unsigned char>(panel, MCFG_RESET_PROFILE)),
                      TRANSLATABLE("Orlix", "Rozkaz resetowania wykonany niepoprawnie."));
    case MCFG_TEST:
        return Report(Orlix_Modem_Testuj(port, CtrlValue<unsigned char>(panel, MCFG_TEST_KIND)),
                      TRANSLATABLE("Orlix", "Rozkaz testowania wykonany niepoprawnie."));
    case MCFG_SAVE1:
        return Report(
            Orlix_Modem_ZapUstDoKonfUzytkownika(port, 1),
            TRANSLATABLE("Orlix",
                         "Zapis ustawień do konfiguracji użytkownika nr1 wykonany niepoprawnie."));
    case MCFG_SAVE0:
        return Report(
            Orlix_Modem_ZapUstDoKonfUzytkownika(port, 0),
            TRANSLATABLE("Orlix",
                         "Zapis ustawień do konfiguracji użytkownika nr0 wykonany niepoprawnie."));
    case MCFG_NUMBERS:
        return StoreNumber(panel, port);
    case MCFG_ESCAPE:
        return SendEscape(panel, port);
    // A change of the value is sent at once; switching the check on or off goes through
    // SwitchDisturbanceCheck instead.
    case MCFG_DISTURB:
        return Report(
            Orlix_Modem_ZapMaxCzasZaklocenNaLaczu(port, CtrlValue<double>(panel, MCFG_DISTURB)),
            TRANSLATABLE("Orlix",
                         "Rozkaz zapisu maksymalnego czasu trwania zakłóceń na łączu wykonany "
                         "niepoprawnie."));
    case MCFG_DISTURB_CHECK:
        return SwitchDisturbanceCheck(panel, port);
    default:
        return; // product text, test kind, reset profile: no action of their own
    }
}

// The remembered settings are sent before anything is read, so the registers and numbers shown are
// what the modem holds afterwards. The product text comes last, and it undims its control.
void Prepare(int panel, int port) {
    SendSettings(panel, port);
    ShowNumbers(panel, port);
    ShowRegisters(panel, port);
    Orlix_Modem_PokazProductType(panel, MCFG_PRODUCT, port);
}

// A commit on the dialog: 0 for its close button, else the dialog stays open.
int OnCommit(int panel, int port, int control) {
    // Only the close button ends the dialog; every other commit is handled and the dialog stays
    // open.
    if (control == MCFG_CLOSE) return ORLIX_OK;
    HandleEvent(panel, port, control);
    return ORLIX_DIALOG_OPEN;
}

} // namespace

int Orlix_KonfiguracjaModemu(int port) {
    // A bad port returns before T is touched or a panel is loaded.
    if (!at::ValidPort(port)) return ORLIX_BAD_ARGUMENT;
    // T is set to 0.2 s for every exchange the dialog makes and restored afterwards. ORLIX_OK is
    // returned even when no panel loads.
    double savedT = Orlix_Modem_CzasOczekiwania;
    Orlix_Modem_CzasOczekiwania = 0.2;
    int panel = Orlix_ZaladujPanelModemu(ORLIX_PANEL_MODEM_CONFIG);
    if (panel > 0)
        Orlix_UruchomDialog(
            {panel, kStateFile, kConfigState, ORLIX_OK}, [=] { Prepare(panel, port); },
            [=](int control) { return OnCommit(panel, port, control); });
    Orlix_Modem_CzasOczekiwania = savedT;
    return ORLIX_OK;
}
