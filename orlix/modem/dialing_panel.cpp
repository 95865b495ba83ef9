// The dialing progress panel's part of a dial (dialing.cpp): its status text, its
// elapsed-time indicator and timer, and the window's events with the Cancel button.
#include "orlix/modem/modem_dialogs.h"

#include "platform/userint.h"

namespace {

void ShowStatus(int panel, const char* text) {
    SetCtrlVal(panel, MDIAL_STATUS, text);
}

void PrepareProgress(int panel, int wait) {
    SetCtrlAttribute(panel, MDIAL_ELAPSED, ATTR_MIN_VALUE, 0.0);
    SetCtrlAttribute(panel, MDIAL_ELAPSED, ATTR_MAX_VALUE, static_cast<double>(wait));
    SetCtrlVal(panel, MDIAL_ELAPSED, 0);
    SetCtrlAttribute(panel, MDIAL_TIMER, ATTR_ENABLED, 0);
}

void RunTimer(int panel, int enabled) {
    SetCtrlAttribute(panel, MDIAL_TIMER, ATTR_ENABLED, enabled);
}

void HandEvents(void) {
    ProcessSystemEvents();
}

bool CancelClicked(int panel) {
    int eventPanel = 0, control = 0;
    return GetUserEvent(0, &eventPanel, &control) == EVENT_COMMIT && panel > 0 &&
           eventPanel == panel && control == MDIAL_CANCEL;
}

const OrlixDialProgress kPanelProgress = {ShowStatus, PrepareProgress, RunTimer, HandEvents,
                                          CancelClicked};

} // namespace

void Orlix_PokazujPostepWybierania(void) {
    Orlix_UstawPostepWybierania(&kPanelProgress);
}

int ObsEkrWybNr_Czas(int panel, int /*control*/, int event, void* /*callbackData*/,
                     int /*eventData1*/, int /*eventData2*/) {
    if (event != EVENT_TIMER_TICK) return 0;
    int elapsed = 0;
    GetCtrlVal(panel, MDIAL_ELAPSED, &elapsed);
    SetCtrlVal(panel, MDIAL_ELAPSED, elapsed + 1);
    return 0;
}
