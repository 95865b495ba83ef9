// Dialing: the dial command, the wait for the modem's answer (which the user may cancel on
// the dialing progress panel) and its judgement. What the panel shows comes through the
// hooks that the dialogs set (dialing_panel.cpp); a program without windows has none.
#include "orlix/modem/dialing.h"

#include "orlix/link/transport.h"
#include "orlix/modem/at_exchange.h"
#include "orlix/modem/modem.h"
#include "platform/notice.h"
#include "platform/rs232.h"
#include "platform/translation.h"

#include <cstdio>
#include <cstring>

namespace {

// Between looks at the port the window gets its events; the sleep on the port is this short
// so that the timer and the cancel button answer at once.
constexpr double kEventSlice = 0.02;

// The range of the elapsed-time indicator when S7 cannot be read: the modems' default.
constexpr int kDefaultWait = 50;

const OrlixDialProgress* g_progress = nullptr;

void ShowStatus(int panel, const char* text) {
    if (g_progress) g_progress->status(panel, TranslatedText("Orlix", text));
}

void PrepareProgress(int panel, int wait) {
    if (g_progress) g_progress->prepare(panel, wait);
    ShowStatus(panel, TRANSLATABLE("Orlix", "wybieram numer połączenia"));
}

void RunTimer(int panel, int enabled) {
    if (g_progress) g_progress->timer(panel, enabled);
}

// The dial command: "ATDT" or "ATDP", the number, CR; empty for another dial mode.
int BuildDialCommand(const char* number, unsigned char dialMode, char* command) {
    command[0] = '\0';
    if (dialMode != ORLIX_DIAL_TONE && dialMode != ORLIX_DIAL_PULSE) return 0;
    return std::snprintf(command, at::kCommandMax, "%s%s\r",
                         dialMode == ORLIX_DIAL_TONE ? "ATDT" : "ATDP", number);
}

// The output queue drains while the window stays alive.
void DrainAlive(int port) {
    while (GetOutQLen(port) > 0) {
        if (g_progress) g_progress->events();
        ComWaitOutQEmpty(port, kEventSlice);
    }
}

// Until the first byte of the answer (or a failing port), or the cancel button: sleeps on
// the port and hands the window its events in between. True when cancelled.
bool WaitForAnswer(int port, int panel) {
    for (;;) {
        if (GetInQLen(port) != 0) return false;
        if (g_progress && g_progress->cancelled(panel)) return true;
        ComWaitInQ(port, kEventSlice);
    }
}

void Cancel(int port, int panel) {
    ShowStatus(panel, TRANSLATABLE("Orlix", "rozłączam modem od lini telefonicznej"));
    Orlix_Modem_OdluzSluchawke(port);
}

// The answer judged, its popup shown.
int Judge(const at::Reply& reply) {
    const char* title = nullptr;
    char text[ORLIX_DIAL_TEXT_MAX];
    int result = Orlix_Modem_OcenOdpowiedz(reply.text, &title, text);
    if (title) ReportMessage(title, text);
    return result;
}

// Writes the dial command and, with echo on, reads its echo back.
int Dial(int port, const char* command, int length, int panel) {
    if (Orlix_ComWrt(command, length) != length || Orlix_BladLacza != ORLIX_ERR_NONE)
        return ORLIX_SEND_ERROR;
    RunTimer(panel, 1);
    ShowStatus(panel, TRANSLATABLE("Orlix", "oczekuję na połączenie"));
    DrainAlive(port);
    if (Orlix_Modem_JestEcho != 1) return ORLIX_OK;
    char echo[at::kCommandMax + 1];
    return Orlix_ComRd(echo, length) > 0 ? ORLIX_OK : ORLIX_NO_REPLY;
}

} // namespace

void Orlix_UstawPostepWybierania(const OrlixDialProgress* progress) {
    g_progress = progress;
}

int Orlix_WybierzNumer(int port, const char* number, unsigned char dialMode, int progressPanel) {
    if (!at::ValidPort(port) || !number || std::strlen(number) > ORLIX_MODEM_TEXT_MAX)
        return ORLIX_BAD_ARGUMENT;
    int result = at::Prepare(port, at::Timeout(false));
    if (result != ORLIX_OK) return result;
    int wait = kDefaultWait;
    Orlix_Modem_PodCzasOczekiwaniaNaPolaczenie(port, &wait);
    PrepareProgress(progressPanel, wait);
    char command[at::kCommandMax];
    result = Dial(port, command, BuildDialCommand(number, dialMode, command), progressPanel);
    if (result != ORLIX_OK) return result;
    bool cancelled = WaitForAnswer(port, progressPanel);
    if (cancelled) Cancel(port, progressPanel);
    RunTimer(progressPanel, 0);
    if (cancelled) return ORLIX_CANCELLED;
    at::Reply reply;
    result = at::Receive(port, at::Timeout(false), &reply);
    return result == ORLIX_OK ? Judge(reply) : result;
}
