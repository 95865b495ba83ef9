// Windows: Ctrl+C, Ctrl+Break and the closing of the console (or of the session) as quit
// requests. The handler runs on a thread of Windows' own: it queues the request to the
// program's thread and tells Windows the event is handled.
#include "platform/ui/ui_internal.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <windows.h>

namespace {

BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        QMetaObject::invokeMethod(
            qApp, [] { ui::onQuitRequest(); }, Qt::QueuedConnection);
        return TRUE;
    }
    return FALSE;
}

bool g_installed = false;

} // namespace

namespace ui {

int installQuitRequests() {
    if (g_installed) return 0;
    if (!SetConsoleCtrlHandler(onConsoleEvent, TRUE)) return UIE_NOT_STARTED;
    g_installed = true;
    return 0;
}

} // namespace ui
