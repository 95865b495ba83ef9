// Preview screens: the latest values of one pump module, its power switch and its
// flow-rate set-point.
#include "app/app.h"
#include "app/operator.h"
#include "app/panel_ids.h"
#include "coordinator/ktr218.h"
#include "orlix/link/frame.h"
#include "platform/userint.h"
#include "pumps/poller.h"

namespace {

// ml/s to l/h, and to kg/s of air (1.293 kg/m3).
constexpr double kToLitresPerHour = 3.6;
// 1 ml/s is 1e-6 m3/s, and times 1.293 kg/m3 that gives 1.293e-6 kg/s. For example, 500 ml/s shows
// as 1800 l/h and 0.0006465 kg/s.
constexpr double kToKilogramsPerSecond = 1.293e-6;

// These are dimmed together while the pump is off. PREV_LEVEL and PREV_NETADDRESS are left out, so
// they keep showing.
const int kValueControls[] = {PREV_FLOW,      PREV_FLOW2,     PREV_FLOW3, PREV_SETPOINT,
                              PREV_SETPOINT2, PREV_SETPOINT3, PREV_AUX1,  PREV_AUX2};

void DimValues(int panel, int dimmed) {
    for (int control : kValueControls)
        SetCtrlAttribute(panel, control, ATTR_DIMMED, dimmed);
}

// Power and set-point are not overwritten while they hold the focus, so a record arriving mid-edit
// does not replace what the user is typing. The derived l/h and kg/s columns are still updated
// from the record.
void ShowPumpOn(int panel, int focus, float flowRate, float setPoint, float aux1, float aux2) {
    if (focus != PREV_POWER) SetCtrlVal(panel, PREV_POWER, 1);
    DimValues(panel, 0);
    SetCtrlVal(panel, PREV_FLOW, static_cast<double>(flowRate));
    SetCtrlVal(panel, PREV_FLOW2, static_cast<double>(flowRate) * kToLitresPerHour);
    SetCtrlVal(panel, PREV_FLOW3, static_cast<double>(flowRate) * kToKilogramsPerSecond);
    if (focus != PREV_SETPOINT) SetCtrlVal(panel, PREV_SETPOINT, static_cast<double>(setPoint));
    SetCtrlVal(panel, PREV_SETPOINT2, static_cast<double>(setPoint) * kToLitresPerHour);
    SetCtrlVal(panel, PREV_SETPOINT3, static_cast<double>(setPoint) * kToKilogramsPerSecond);
    SetCtrlVal(panel, PREV_AUX1, static_cast<double>(aux1));
    SetCtrlVal(panel, PREV_AUX2, static_cast<double>(aux2));
}

// Sends a command to the module of this preview screen under the command rule of
// pumps/poller.h. Once the program is quitting, no further attempt is made and nothing is
// shown.
template <typename Send> void SendToModule(int panel, const std::string& command, Send send) {
    // The module's address as of its latest record.
    if (const int slot = Fun_SlotOfPanel(panel); slot >= 0) Fun_ShowWaitingValues(slot);
    // Read only after any held record of a hidden screen has been shown, so the command goes to
    // the module's latest address.
    int moduleAddress = 0;
    GetCtrlVal(panel, PREV_NETADDRESS, &moduleAddress);
    // Set to 0 before the first attempt. The attempt callback then stores each count, and its
    // false return once the program is quitting stops further attempts.
    RetryCount = 0;
    int result = Pumps_RetryCommand([&] { return send(moduleAddress); },
                                    [](int attempts) {
                                        RetryCount = attempts;
                                        return !ProgramQuitting;
                                    });
    // Logged whatever the result, even when quitting, where no message is shown.
    Fun_LogCommand(panel, command, result);
    if (result != ORLIX_OK && !ProgramQuitting)
        MessagePopup(KTR218_APP_ERROR_TITLE, "Change of settings not succesfull.");
}

void SendPower(int panel, double on) {
    // The character '1' for on and '0' for off.
    char state = static_cast<char>('0' + (on != 0 ? 1 : 0));
    SendToModule(panel, Station_PowerText(on != 0), [&](int module) {
        return KTR218_SendSetPowerOnOff(CoordinatorAddress, module, state);
    });
}

void SendSetPoint(int panel, double value) {
    SendToModule(panel, Station_SetPointText(value), [&](int module) {
        return KTR218_SendSetPointDouble(CoordinatorAddress, module, value);
    });
}

// A command asked for while the link waits for a reply is kept until that exchange is
// over: one per screen and command, with the latest value.
struct DeferredCommand {
    // The screen, the send function and the latest value asked for. Panel and send together are
    // the key of an entry.
    int panel;
    void (*send)(int panel, double value);
    double value;
};
// Room for two entries per slot, one per screen and command. When it is full, a further new entry
// is dropped.
DeferredCommand g_deferred[2 * DEVICE_LIST_SIZE];
int g_deferredCount = 0;

// A repeat for the same screen and command replaces the value but keeps its place in the queue.
// For example, set-points 10 then 12 asked for during one wait leave a single entry holding 12.
void Defer(int panel, void (*send)(int, double), double value) {
    for (int i = 0; i < g_deferredCount; ++i)
        if (g_deferred[i].panel == panel && g_deferred[i].send == send) {
            g_deferred[i].value = value;
            return;
        }
    if (g_deferredCount < DEVICE_LIST_SIZE * 2)
        g_deferred[g_deferredCount++] = {panel, send, value};
}

// Sends now, or after the exchange under way.
void Command(int panel, void (*send)(int, double), double value) {
    // Inside the link's wait for a reply, sending now would start an exchange in the middle of the
    // one under way.
    if (Fun_LinkBusy()) {
        Defer(panel, send, value);
        return;
    }
    send(panel, value);
    // A direct send is followed by any commands that were queued.
    Fun_SendDeferredCommands();
}

} // namespace

// The first entry is taken out before it is sent, so a command deferred during that send is
// appended. Busy is checked again on every pass. Once the program is quitting, the queue is
// emptied without sending.
void Fun_SendDeferredCommands(void) {
    while (g_deferredCount > 0 && !Fun_LinkBusy()) {
        DeferredCommand c = g_deferred[0];
        --g_deferredCount;
        for (int i = 0; i < g_deferredCount; ++i)
            g_deferred[i] = g_deferred[i + 1];
        if (!ProgramQuitting) c.send(c.panel, c.value);
    }
}

// Bit 0 of status is pump-on; the level shown is capped at 100.
void Fun_AddValuesToPrevScr(int slot, unsigned char status, uint16_t networkAddress, float flowRate,
                            float setPoint, float aux1, float aux2, unsigned char level) {
    if (slot < 0 || slot >= DEVICE_LIST_SIZE) return;
    int panel = DeviceList[slot].previewPanel;
    int focus = GetActiveCtrl(panel);
    SetCtrlVal(panel, PREV_NETADDRESS, static_cast<int>(networkAddress));
    if (status & 1) {
        ShowPumpOn(panel, focus, flowRate, setPoint, aux1, aux2);
    } else {
        if (focus != PREV_POWER) SetCtrlVal(panel, PREV_POWER, 0);
        DimValues(panel, 1);
    }
    SetCtrlVal(panel, PREV_LEVEL, level > 100 ? 100 : static_cast<int>(level));
}

int ClbkFun_PrevScr_PowerOnOff(int panel, int control, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    unsigned char on = 0;
    // Read as an unsigned char and passed on as a double; any non-zero value means on.
    GetCtrlVal(panel, control, &on);
    Command(panel, SendPower, on);
    return 0;
}

int ClbkFun_PrevScr_FlowRateSP(int panel, int control, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    double value = 0.0;
    GetCtrlVal(panel, control, &value);
    Command(panel, SendSetPoint, value);
    return 0;
}

int ClbkFun_TimeSource(int panel, int control, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // Stored in the TimeSource global; nothing else happens here.
    GetCtrlVal(panel, control, &TimeSource);
    return 0;
}
