// The polling timer and the record service. Every tick makes sure the instrument at
// the coordinator's address is a KTR218, then drains its record queue; the record's
// layout and its decoding live with the coordinator's commands (coordinator/record.h).
//
// A drain may hold thousands of records, so the user's events are let in between two
// exchanges, and every 20 ms while the link waits for a reply: the window answers and Quit
// works all through it. A nested tick is refused; a command asked for while the link waits
// is sent when that exchange is over; the quit control ends the tick after the exchange
// under way.
#include "app/app.h"
#include "app/operator.h"
#include "app/panel_ids.h"
#include "app/runs.h"
#include "coordinator/ktr218.h"
#include "orlix/link/frame.h"
#include "orlix/link/transport.h"
#include "orlix/services/identify.h"
#include "platform/userint.h"
#include "platform/utility.h"
#include "pumps/poller.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// The user's events are let in at least this often while a tick runs (seconds).
constexpr double kEventInterval = 0.02;
// During a drain the screens show new values about once a polling interval; every record's values
// are shown at the end of the tick anyway.
constexpr double kShowInterval = 1.0;

struct PollState {
    bool inTick = false;
    int linkWaits = 0;      // inside the link's wait for a reply
    double lastEvents = 0;  // Timer() when the user's events were last handled
    double lastShown = 0;   // Timer() when the screens last showed new values in a tick
    double longestBusy = 0; // longest stretch of a tick without them
    int recoveries = 0;
    int linkShownLost = 0;
    long retries = 0; // attempts after the first, since start
};
PollState g_poll;

void NoteEventsHandled() {
    double now = Timer();
    if (now - g_poll.lastEvents > g_poll.longestBusy) g_poll.longestBusy = now - g_poll.lastEvents;
    g_poll.lastEvents = now;
}

// Handles the user's events now and then between exchanges. False once the program is
// quitting: the tick must end.
bool LetUserIn() {
    if (Timer() - g_poll.lastEvents >= kEventInterval) {
        NoteEventsHandled();
        bool show = g_poll.lastEvents - g_poll.lastShown >= kShowInterval;
        if (show) HoldIndicatorUpdates(0);
        ProcessSystemEvents();
        if (show) {
            HoldIndicatorUpdates(1);
            g_poll.lastShown = Timer();
        }
        g_poll.lastEvents = Timer();
    }
    return !ProgramQuitting;
}

// After each attempt of a step of the poll (pumps/poller.h): the count of attempts, a command
// the user asked for meanwhile, and the user's events. A command run meanwhile uses RetryCount
// too, so the count of the step is set again after it. False once the program is quitting.
bool BetweenAttempts(int attempts) {
    if (attempts > 1) ++g_poll.retries;
    RetryCount = attempts;
    Fun_SendDeferredCommands();
    if (!LetUserIn()) return false;
    RetryCount = attempts;
    return true;
}

// The coordinator's sequence and its retry rules are those of pumps/poller.h; a record
// fetched while the program is quitting is not shown.
void Poll() {
    PollHooks hooks;
    hooks.between = BetweenAttempts;
    hooks.record = [](const char* record) {
        if (!ProgramQuitting) Fun_RecivedRecordService(record);
    };
    Pumps_Poll(static_cast<unsigned>(CoordinatorAddress), hooks, nullptr);
}

// A lost link is opened again before the poll (the link itself keeps the pace of its
// attempts); while it stays lost there is nothing to poll.
bool LinkUsable() {
    if (!Orlix_LaczeUtracone()) return true;
    if (Orlix_OdnowLacze() != 0) return false;
    ++g_poll.recoveries;
    return true;
}

void ShowLinkState() {
    int lost = Orlix_LaczeUtracone() ? 1 : 0;
    if (lost == g_poll.linkShownLost) return;
    g_poll.linkShownLost = lost;
    Fun_Station().logNote(lost ? RecordLogNote::LinkLost : RecordLogNote::LinkBack, -1, "",
                          WallClock());
    Fun_RunsLink(lost);
    char text[64];
    std::snprintf(text, sizeof text,
                  lost ? "Link lost at %s, reconnecting..." : "Link back since %s", TimeStr());
    SetCtrlVal(MainPanel, MAIN_LINKSTATE, text);
}

// Slots whose hidden preview screen has not shown its module's latest record yet.
bool g_waiting[DEVICE_LIST_SIZE];

bool PanelHidden(int panel) {
    int visible = 1;
    return GetPanelAttribute(panel, ATTR_VISIBLE, &visible) == 0 && !visible;
}

void ShowRecord(int slot, const KTR218Record& rec) {
    Fun_AddValuesToPrevScr(slot, rec.status, rec.networkAddress, rec.flowRate, rec.setPoint,
                           rec.aux1, rec.aux2, rec.level);
}

void ShowWaiting(int slot) {
    if (slot < 0 || slot >= DEVICE_LIST_SIZE || !g_waiting[slot]) return;
    g_waiting[slot] = false;
    const int index = Fun_Station().indexOf(Fun_SlotIdentity(slot));
    if (index >= 0) ShowRecord(slot, Fun_Station().state(index).last);
}

} // namespace

void Fun_ShowWaitingValues(int slot) {
    if (slot >= 0) return ShowWaiting(slot);
    for (int s = 0; s < DEVICE_LIST_SIZE; ++s)
        ShowWaiting(s);
}

int Fun_DecodeRecord(const char* record, DecodedRecord* out) {
    return KTR218_DecodeRecord(record, out);
}

// The station decodes the record, finds or adds and names its module, judges it and logs it;
// the device list and the preview screen show what it holds.
void Fun_RecivedRecordService(const char* record) {
    const StationChange& c = Fun_Station().onRecord(record, Timer(), WallClock());
    // A damaged record, or a further module with every slot taken, is dropped.
    if (c.index < 0) return;
    int slot = c.index;
    if (c.added)
        slot = Fun_AddDeviceToList(static_cast<uint32_t>(c.identity),
                                   static_cast<uint32_t>(c.identity >> 32));
    if (slot < 0) return;
    // A drain brings thousands of records: a hidden screen is written once, after it.
    g_waiting[slot] = g_poll.inTick && PanelHidden(DeviceList[slot].previewPanel);
    if (!g_waiting[slot]) ShowRecord(slot, Fun_Station().state(c.index).last);
    Fun_OperatorRecord(slot, c);
    Fun_RunsStationChange(c, 1);
}

void Fun_LetEventsInWhileLinkWaits(void) {
    ++g_poll.linkWaits;
    if (g_poll.inTick)
        LetUserIn();
    else
        ProcessSystemEvents();
    --g_poll.linkWaits;
}

int Fun_LinkBusy(void) {
    return g_poll.linkWaits > 0;
}

int Fun_InPollingTick(void) {
    return g_poll.inTick ? 1 : 0;
}

int CbkFun_MainTimer(int, int, int event, void*, int, int) {
    if (event != EVENT_TIMER_TICK || g_poll.inTick || g_poll.linkWaits || ProgramQuitting) return 0;
    g_poll.inTick = true;
    g_poll.lastEvents = Timer(); // the event loop handled events just before this tick
    g_poll.lastShown = g_poll.lastEvents;
    ShowLinkState(); // a loss seen between ticks is told before the renewal
    HoldIndicatorUpdates(1);
    if (LinkUsable()) Poll();
    Fun_ShowWaitingValues(-1); // before the runs' commands read a screen's module address
    // The runs' commands go out between two exchanges, like a command from a preview screen.
    if (!ProgramQuitting) Fun_RunsEndTick(BetweenAttempts);
    HoldIndicatorUpdates(0);
    Fun_SendDeferredCommands();
    g_poll.inTick = false;
    if (!ProgramQuitting) {
        ShowLinkState();
        Fun_OperatorTick();
    }
    NoteEventsHandled();
    return 0;
}

void Fun_ResetPolling(void) {
    g_poll = PollState{};
    std::fill(std::begin(g_waiting), std::end(g_waiting), false);
    Fun_ResetOperator();
}

double Fun_LongestBusySeconds(void) {
    return g_poll.longestBusy;
}

int Fun_LinkRecoveries(void) {
    return g_poll.recoveries;
}

long Fun_PollRetries(void) {
    return g_poll.retries;
}
