// The modem connect dialog and one dialing attempt from it.
#include "orlix/modem/modem_dialogs.h"

#include "orlix/modem/at_exchange.h"
#include "orlix/services/dialogs.h"
#include "platform/translation.h"
#include "platform/userint.h"

namespace {

// This dialog has state 2 in the same file where the configuration dialog keeps state 1.
const char kStateFile[] = "Orlix.Gkp";
enum { kConnectState = 2 };

// The manual-dialing switch: the number is dialed on the telephone set, not typed here.
void TakeManual(int panel) {
    // With manual dialing the number control is dimmed, because Orlix_Polacz then dials an empty
    // number and never reads that control.
    GetCtrlVal(panel, MCON_MANUAL, &Orlix_Modem_WybieranieReczne);
    SetCtrlAttribute(panel, MCON_NUMBER, ATTR_DIMMED, Orlix_Modem_WybieranieReczne ? 1 : 0);
}

void TakeDialMode(int panel) {
    GetCtrlVal(panel, MCON_DIAL_MODE, &Orlix_Modem_TrybWybierania);
}

// The manual switch and dial mode are copied from the controls (restored from the state file) into
// the globals, so Connect uses what is shown even if the user changes nothing.
void Prepare(int panel, int port) {
    Orlix_Modem_PokazProductType(panel, MCON_PRODUCT, port);
    TakeManual(panel);
    TakeDialMode(panel);
    Orlix_Modem_PodZnakKoncaTransmisjiDanych(port, &Orlix_Modem_ZnakKonca);
}

// A commit on the dialog: cancel, or connect with the result of the one dialing attempt.
int OnCommit(int panel, int port, int control) {
    if (control == MCON_CANCEL) return ORLIX_CANCELLED;
    // Connect ends the dialog with the result of this single attempt, whether it succeeded or
    // failed.
    if (control == MCON_CONNECT) return Orlix_Polacz(port, panel);
    if (control == MCON_MANUAL) TakeManual(panel);
    if (control == MCON_DIAL_MODE) TakeDialMode(panel);
    return ORLIX_DIALOG_OPEN;
}

} // namespace

int Orlix_Polacz(int port, int connectPanel) {
    if (!at::ValidPort(port)) return ORLIX_BAD_ARGUMENT;
    // The progress panel is shown as a popup and is removed and discarded after either path.
    int progress = Orlix_ZaladujPanelModemu(ORLIX_PANEL_DIALING);
    InstallPopup(progress);
    int result;
    if (Orlix_Modem_WybieranieReczne) {
        // For manual dialing the modem is first told not to wait for a dial tone, then it dials an
        // empty number.
        Orlix_Modem_ZablokujSprSygnaluNaLaczu(port);
        MessagePopup(TranslatedText("Orlix", "Wykonaj."),
                     TranslatedText("Orlix", "Wybierz numer na aparacie telefonicznym "
                                             "podłączonym do modemu. Potem naciśnij klawisz"));
        result = Orlix_WybierzNumer(port, "", Orlix_Modem_TrybWybierania, progress);
    } else {
        char number[ORLIX_MODEM_TEXT_MAX + 1] = {};
        GetCtrlVal(connectPanel, MCON_NUMBER, number, sizeof number);
        result = Orlix_WybierzNumer(port, number, Orlix_Modem_TrybWybierania, progress);
    }
    RemovePopup(progress);
    DiscardPanel(progress);
    return result;
}

int Orlix_PolaczModem(int port) {
    if (!at::ValidPort(port)) return ORLIX_BAD_ARGUMENT;
    // While the dialog is open, T is set to 0.2 s. The result stays ORLIX_CANCELLED when the panel
    // fails to load.
    double savedT = Orlix_Modem_CzasOczekiwania;
    Orlix_Modem_CzasOczekiwania = 0.2;
    int result = ORLIX_CANCELLED;
    int panel = Orlix_ZaladujPanelModemu(ORLIX_PANEL_MODEM_CONNECT);
    if (panel > 0)
        result = Orlix_UruchomDialog(
            {panel, kStateFile, kConnectState, ORLIX_CANCELLED}, [=] { Prepare(panel, port); },
            [=](int control) { return OnCommit(panel, port, control); });
    Orlix_Modem_CzasOczekiwania = savedT;
    return result;
}
