// The controls of the modem panels of "OrlixG.Uir", loading them, and the product text they
// show.
#include "orlix/modem/modem_dialogs.h"

#include "orlix/services/dialogs.h"
#include "platform/translation.h"
#include "platform/userint.h"

#include <iterator>

namespace {

const char kPanelFile[] = "OrlixG.Uir";

const CtrlBinding kConfigControls[] = {
    {MCFG_CLOSE, "MCFG_CLOSE", CTRL_BUTTON},
    {MCFG_PRODUCT, "MCFG_PRODUCT", CTRL_STRING},
    {MCFG_MAX_SPEED, "MCFG_MAX_SPEED", CTRL_RING},
    {MCFG_MIN_SPEED, "MCFG_MIN_SPEED", CTRL_RING},
    {MCFG_TEST_KIND, "MCFG_TEST_KIND", CTRL_RING},
    {MCFG_RESET_PROFILE, "MCFG_RESET_PROFILE", CTRL_RING},
    {MCFG_SERIAL_SPEED, "MCFG_SERIAL_SPEED", CTRL_RING},
    {MCFG_STARTUP, "MCFG_STARTUP", CTRL_RING},
    {MCFG_DATA_ECHO, "MCFG_DATA_ECHO", CTRL_TOGGLE},
    {MCFG_CMD_ECHO, "MCFG_CMD_ECHO", CTRL_TOGGLE},
    {MCFG_RESET, "MCFG_RESET", CTRL_BUTTON},
    {MCFG_TEST, "MCFG_TEST", CTRL_BUTTON},
    {MCFG_SAVE1, "MCFG_SAVE1", CTRL_BUTTON},
    {MCFG_SAVE0, "MCFG_SAVE0", CTRL_BUTTON},
    {MCFG_NUMBERS, "MCFG_NUMBERS", CTRL_LIST},
    {MCFG_RINGS, "MCFG_RINGS", CTRL_NUMERIC},
    {MCFG_ESCAPE, "MCFG_ESCAPE", CTRL_STRING},
    {MCFG_DISTURB, "MCFG_DISTURB", CTRL_NUMERIC},
    {MCFG_PAUSE, "MCFG_PAUSE", CTRL_NUMERIC},
    {MCFG_WAIT, "MCFG_WAIT", CTRL_NUMERIC},
    {MCFG_DISTURB_CHECK, "MCFG_DISTURB_CHECK", CTRL_TOGGLE},
};

const CtrlBinding kConnectControls[] = {
    {MCON_PRODUCT, "MCON_PRODUCT", CTRL_STRING}, {MCON_CANCEL, "MCON_CANCEL", CTRL_BUTTON},
    {MCON_CONNECT, "MCON_CONNECT", CTRL_BUTTON}, {MCON_NUMBER, "MCON_NUMBER", CTRL_STRING},
    {MCON_MANUAL, "MCON_MANUAL", CTRL_TOGGLE},   {MCON_DIAL_MODE, "MCON_DIAL_MODE", CTRL_RING},
};

const CtrlBinding kDialingControls[] = {
    {MDIAL_STATUS, "MDIAL_STATUS", CTRL_STRING},
    {MDIAL_CANCEL, "MDIAL_CANCEL", CTRL_BUTTON},
    {MDIAL_ELAPSED, "MDIAL_ELAPSED", CTRL_INDICATOR},
    {MDIAL_TIMER, "MDIAL_TIMER", CTRL_TIMER},
};

const CallbackEntry kCallbacks[] = {{"ObsEkrWybNr_Czas", ObsEkrWybNr_Czas}};

template <int N> void Declare(int resource, const CtrlBinding (&controls)[N]) {
    DeclarePanelControls(kPanelFile, resource, controls, N);
}

} // namespace

int Orlix_ZaladujPanelModemu(int resource) {
    Declare(ORLIX_PANEL_MODEM_CONFIG, kConfigControls);
    Declare(ORLIX_PANEL_MODEM_CONNECT, kConnectControls);
    Declare(ORLIX_PANEL_DIALING, kDialingControls);
    RegisterCallbacks(kCallbacks, static_cast<int>(std::size(kCallbacks)));
    Orlix_PokazujPostepWybierania();
    return Orlix_ZaladujPanel(kPanelFile, "\\Orlix\\LWCVI\\OrlixG.Uir", resource);
}

void Orlix_Modem_PokazProductType(int panel, int control, int port) {
    char product[ORLIX_MODEM_TEXT_MAX + 1] = {};
    int result = Orlix_Modem_PodProductType(port, product);
    SetCtrlVal(panel, control,
               result == ORLIX_OK ? product : TranslatedText("Orlix", "nie dostępny"));
    SetCtrlAttribute(panel, control, ATTR_DIMMED, 0);
}
