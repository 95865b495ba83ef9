// The connector selection dialog (Wyb nr zl) and the address assignment dialog (Nad nr id),
// panels 2 and 1 of the panel file named by NazwaZbioruZGrafika.

#include "orlix/link/config.h"
#include "orlix/services/dialogs.h"
#include "orlix/services/params.h"

#include "platform/comport_state.h"
#include "platform/translation.h"
#include "platform/userint.h"

#include <cstdlib>

namespace {

constexpr int kConnectors = 4;
constexpr int kCancelled = 4;
enum : int { kBlue = 0x0000FF, kRed = 0xFF0000, kGreen = 0x00FF00, kBlack = 0x000000 };

// The state of connector k as the dialog shows it; the button is dimmed when it is absent.
void ShowConnector(int panel, int k, ComPortState state) {
    const int stateCtrl = CONN_STATE1 + k - 1;
    const char* text = TRANSLATABLE("Orlix", "niedostępny");
    int colour = kBlue;
    if (state == COM_PORT_BUSY) {
        text = TRANSLATABLE("Orlix", "zajęty");
        colour = kRed;
    } else if (state == COM_PORT_FREE) {
        text = TRANSLATABLE("Orlix", "wolny");
        colour = kGreen;
    }
    SetCtrlVal(panel, stateCtrl, TranslatedText("Orlix", text));
    SetCtrlAttribute(panel, stateCtrl, ATTR_TEXT_COLOR, colour);
    SetCtrlAttribute(panel, CONN_COM1 + k - 1, ATTR_DIMMED, state == COM_PORT_ABSENT ? 1 : 0);
}

void Choose(int panel, int k) {
    for (int i = 1; i <= kConnectors; ++i)
        SetCtrlVal(panel, CONN_COM1 + i - 1, i == k ? 1 : 0);
}

// A commit on the connector dialog: a choice, OK (0 once something is chosen) or cancel.
int OnConnectorCommit(int panel, int control, int* choice) {
    if (control >= CONN_COM1 && control < CONN_COM1 + kConnectors) {
        *choice = control - CONN_COM1 + 1;
        Choose(panel, *choice);
    } else if (control == CONN_OK) {
        if (*choice != 0) {
            NrZlaczaRS = *choice;
            return 0;
        }
        MessagePopup(TranslatedText("Orlix", "wiadomość"),
                     TranslatedText("Orlix", "musisz coś wybrać"));
    } else if (control == CONN_CANCEL) {
        return kCancelled;
    }
    return ORLIX_DIALOG_OPEN;
}

// The states shown and the current connector chosen when it is there; the choice.
int ShowConnectors(int panel) {
    ComPortState states[kConnectors];
    for (int k = 1; k <= kConnectors; ++k) {
        states[k - 1] = GetComPortState(k);
        ShowConnector(panel, k, states[k - 1]);
    }
    if (NrZlaczaRS < 1 || NrZlaczaRS > kConnectors || states[NrZlaczaRS - 1] == COM_PORT_ABSENT)
        return 0;
    Choose(panel, NrZlaczaRS);
    return NrZlaczaRS;
}

void ColourNewAddress(int panel, int result) {
    SetCtrlAttribute(panel, ADDR_NEW, ATTR_TEXT_COLOR, result == 0 ? kBlack : kRed);
}

int OnAddressCommit(int panel, int control) {
    if (control == ADDR_CLOSE) return 0;
    if (control == ADDR_ASSIGN) {
        ColourNewAddress(panel, Orlix_ZapNrId(CtrlValue<unsigned char>(panel, ADDR_CURRENT),
                                              CtrlValue<unsigned char>(panel, ADDR_NEW)));
    } else if (control == ADDR_ASSIGN0) {
        ColourNewAddress(panel, Orlix_ZapNrId(0, CtrlValue<unsigned char>(panel, ADDR_NEW)));
    } else if (control == ADDR_READ_BTN) {
        unsigned char address = 0;
        int result = Orlix_PodNrId(&address);
        SetCtrlVal(panel, ADDR_READ, result == 0 ? static_cast<int>(address) : 0);
    }
    return ORLIX_DIALOG_OPEN;
}

} // namespace

unsigned char Orlix_WybNrZl(void) {
    int panel = Orlix_ZaladujPanel(NazwaZbioruZGrafika, nullptr, ORLIX_PANEL_CONNECTOR);
    if (panel == 0) std::exit(5);
    int choice = 0;
    int result = Orlix_UruchomDialog(
        {panel, nullptr, 0, kCancelled}, [&] { choice = ShowConnectors(panel); },
        [&](int control) { return OnConnectorCommit(panel, control, &choice); });
    return static_cast<unsigned char>(result);
}

int Orlix_NadNrId(void) {
    int panel = Orlix_ZaladujPanel(NazwaZbioruZGrafika, nullptr, ORLIX_PANEL_ADDRESS);
    if (panel == 0) return 0; // nothing to show
    return Orlix_UruchomDialog({panel, nullptr, 0, 0}, nullptr,
                               [panel](int control) { return OnAddressCommit(panel, control); });
}
