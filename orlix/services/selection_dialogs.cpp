// The connector selection dialog (Wyb nr zl) and the address assignment dialog (Nad nr id),
// panels 2 and 1 of the panel file named by NazwaZbioruZGrafika.

#include "orlix/link/config.h"
#include "orlix/services/dialogs.h"
#include "orlix/services/params.h"

#include "platform/comport_state.h"
#include "platform/userint.h"

#include <cstdlib>

namespace {

constexpr int kConnectors = 4;
constexpr int kCancelled = 4;
enum : int { kBlue = 0x0000FF, kRed = 0xFF0000, kGreen = 0x00FF00, kBlack = 0x000000 };

// The state of connector k as the dialog shows it; the button is dimmed when it is absent.
void ShowConnector(int panel, int k, ComPortState state) {
    const int stateCtrl = CONN_STATE1 + k - 1;
    const char* text = "niedostępny";
    int colour = kBlue;
    if (state == COM_PORT_BUSY) {
        text = "zajęty";
        colour = kRed;
    } else if (state == COM_PORT_FREE) {
        text = "wolny";
        colour = kGreen;
    }
    SetCtrlVal(panel, stateCtrl, text);
    SetCtrlAttribute(panel, stateCtrl, ATTR_TEXT_COLOR, colour);
    SetCtrlAttribute(panel, CONN_COM1 + k - 1, ATTR_DIMMED, state == COM_PORT_ABSENT ? 1 : 0);
}

void Choose(int panel, int k) {
    for (int i = 1; i <= kConnectors; ++i)
        SetCtrlVal(panel, CONN_COM1 + i - 1, i == k ? 1 : 0);
}

// Runs the connector dialog's events; the result.
int RunConnectorDialog(int panel, int choice) {
    int eventPanel = 0, control = 0;
    while (GetUserEvent(1, &eventPanel, &control) == EVENT_COMMIT) {
        if (eventPanel != panel) continue;
        if (control >= CONN_COM1 && control < CONN_COM1 + kConnectors) {
            choice = control - CONN_COM1 + 1;
            Choose(panel, choice);
        } else if (control == CONN_OK) {
            if (choice != 0) {
                NrZlaczaRS = choice;
                return 0;
            }
            MessagePopup("wiadomość", "musisz coś wybrać");
        } else if (control == CONN_CANCEL) {
            return kCancelled;
        }
    }
    return kCancelled; // the program is quitting
}

void ColourNewAddress(int panel, int result) {
    SetCtrlAttribute(panel, ADDR_NEW, ATTR_TEXT_COLOR, result == 0 ? kBlack : kRed);
}

unsigned char AddressVal(int panel, int control) {
    unsigned char value = 0;
    GetCtrlVal(panel, control, &value);
    return value;
}

void HandleAddressEvent(int panel, int control) {
    if (control == ADDR_ASSIGN) {
        ColourNewAddress(
            panel, Orlix_ZapNrId(AddressVal(panel, ADDR_CURRENT), AddressVal(panel, ADDR_NEW)));
    } else if (control == ADDR_ASSIGN0) {
        ColourNewAddress(panel, Orlix_ZapNrId(0, AddressVal(panel, ADDR_NEW)));
    } else if (control == ADDR_READ_BTN) {
        unsigned char address = 0;
        int result = Orlix_PodNrId(&address);
        SetCtrlVal(panel, ADDR_READ, result == 0 ? static_cast<int>(address) : 0);
    }
}

} // namespace

unsigned char Orlix_WybNrZl(void) {
    int panel = Orlix_ZaladujPanel(NazwaZbioruZGrafika, nullptr, ORLIX_PANEL_CONNECTOR);
    if (panel == 0) std::exit(5);
    InstallPopup(panel);
    ComPortState states[kConnectors];
    for (int k = 1; k <= kConnectors; ++k) {
        states[k - 1] = GetComPortState(k);
        ShowConnector(panel, k, states[k - 1]);
    }
    int choice = 0;
    if (NrZlaczaRS >= 1 && NrZlaczaRS <= kConnectors && states[NrZlaczaRS - 1] != COM_PORT_ABSENT) {
        choice = NrZlaczaRS;
        Choose(panel, choice);
    }
    int result = RunConnectorDialog(panel, choice);
    RemovePopup(panel);
    DiscardPanel(panel);
    return static_cast<unsigned char>(result);
}

int Orlix_NadNrId(void) {
    int panel = Orlix_ZaladujPanel(NazwaZbioruZGrafika, nullptr, ORLIX_PANEL_ADDRESS);
    if (panel == 0) return 0; // nothing to show
    InstallPopup(panel);
    int eventPanel = 0, control = 0;
    while (GetUserEvent(1, &eventPanel, &control) == EVENT_COMMIT) {
        if (eventPanel != panel) continue;
        if (control == ADDR_CLOSE) break;
        HandleAddressEvent(panel, control);
    }
    RemovePopup(panel);
    DiscardPanel(panel);
    return 0;
}
