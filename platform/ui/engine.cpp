// The engine: application object, event loop, callback table, event queue,
// timer suspension, quit signals and the helpers shared by the service files.
#include "platform/translation.h"
#include "platform/ui/ui_internal.h"
#include "platform/winpath.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QEventLoop>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

struct UserEvent {
    int panel;
    int control;
};

int g_argc = 0;
std::vector<std::string> g_argStore;
std::vector<char*> g_argv;
std::map<QString, CtrlCallbackPtr> g_callbacks;
std::deque<UserEvent> g_events;
constexpr size_t kMaxQueuedEvents = 256; // nobody polls the main screen's queue
QEventLoop* g_loop = nullptr;
bool g_quitPending = false;
int g_quitCode = 0;
bool g_timersSuspended = false;
bool g_localizedDecimal = false;
bool g_waitCursor = false;
int g_quitPanel = 0;

} // namespace

namespace ui {

void onQuitRequest() {
    Panel* p = findPanel(g_quitPanel);
    if (p && p->closeControl)
        commit(p->handle, p->closeControl);
    else
        QuitUserInterface(0); // nobody to ask: a signal must still end the program
}

bool started() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

CtrlCallbackPtr lookupCallback(const QString& name) {
    auto it = g_callbacks.find(name);
    return it == g_callbacks.end() ? nullptr : it->second;
}

bool timersSuspended() {
    return g_timersSuspended;
}

const QLocale& numberLocale() {
    static QLocale loc;
    static int madeFor = -1;
    if (madeFor != (g_localizedDecimal ? 1 : 0)) {
        loc = g_localizedDecimal ? QLocale::system() : QLocale::c();
        loc.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
        madeFor = g_localizedDecimal ? 1 : 0;
    }
    return loc;
}

void applyNumberLocale(QWidget* panelWidget) {
    if (!panelWidget) return;
    const QLocale& loc = numberLocale();
    for (QAbstractSpinBox* s : panelWidget->findChildren<QAbstractSpinBox*>())
        s->setLocale(loc);
}

void queueEvent(int panel, int control) {
    if (g_events.size() >= kMaxQueuedEvents) g_events.pop_front();
    g_events.push_back({panel, control});
}

void dropEventsOf(int panel) {
    std::erase_if(g_events, [panel](const UserEvent& e) { return e.panel == panel; });
    if (g_quitPanel == panel) g_quitPanel = 0;
}

QString fromUtf8(const char* text) {
    return QString::fromUtf8(text ? text : "");
}

int copyOut(const QString& text, char* buf, int size) {
    if (!buf || size <= 0) return UIE_TOO_SMALL;
    const QByteArray bytes = text.toUtf8();
    int n = static_cast<int>(bytes.size());
    int rc = 0;
    if (n > size - 1) {
        n = size - 1;
        while (n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80)
            --n;
        rc = UIE_TOO_SMALL;
    }
    std::memcpy(buf, bytes.constData(), static_cast<size_t>(n));
    buf[n] = '\0';
    return rc;
}

QString hostPath(const char* path) {
    if (!path || !*path) return {};
    char host[4096];
    if (MapWindowsPath(path, host, sizeof host) != 0) return {};
    return QString::fromUtf8(host);
}

} // namespace ui

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps the configuration that Qt's font database loads until the process
// ends; every program with a window would otherwise report it as a leak.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif

int RegisterCallbacks(const CallbackEntry* table, int count) {
    if (count < 0 || (count > 0 && !table)) return UIE_BAD_INDEX;
    for (int i = 0; i < count; ++i) {
        if (!table[i].name || !table[i].fn) return UIE_NO_SUCH_CALLBACK;
        g_callbacks[QString::fromUtf8(table[i].name)] = table[i].fn;
    }
    return 0;
}

namespace {

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// Qt ends the process (SIGABRT) when its X11 platform finds no display; that platform is
// the default one. A display that is plainly missing is told here instead, on one line.
bool DisplayMissing(const char* program) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    bool x11 = platform && std::strncmp(platform, "xcb", 3) == 0;
    bool missing = x11 ? !Set("DISPLAY")
                       : !(platform && *platform) && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY");
    if (missing) {
        const char* slash = program ? std::strrchr(program, '/') : nullptr;
        std::fprintf(stderr, "%s: the window engine cannot start: no display (DISPLAY%s unset)\n",
                     slash ? slash + 1 : (program && *program ? program : "KTR218user"),
                     x11 ? " is" : " and WAYLAND_DISPLAY are");
    }
    return missing;
}

} // namespace

int InitCVIRTE(int argc, char* argv[]) {
    if (ui::started()) return 1;
    if (QCoreApplication::instance()) return 0; // a non-GUI application object is in the way
    if (DisplayMissing(argc > 0 && argv ? argv[0] : nullptr)) return 0;
    g_argStore.clear();
    for (int i = 0; i < argc && argv && argv[i]; ++i)
        g_argStore.emplace_back(argv[i]);
    if (g_argStore.empty()) g_argStore.emplace_back("KTR218user");
    g_argv.clear();
    for (std::string& s : g_argStore)
        g_argv.push_back(s.data());
    g_argv.push_back(nullptr);
    g_argc = static_cast<int>(g_argStore.size());
    auto* app = new QApplication(g_argc, g_argv.data());
    // QApplication switched every category to the user's locale; the system's
    // formatting and scanning expect the point as decimal separator.
    std::setlocale(LC_NUMERIC, "C");
    app->setQuitOnLastWindowClosed(false);
    QApplication::setStyle(ui::makeStyle());
    UseEnglishTexts(EnglishTextsWanted());
    return 1;
}

int RunUserInterface(void) {
    if (!ui::started()) return UIE_NOT_STARTED;
    if (g_quitPending) {
        g_quitPending = false;
        return g_quitCode;
    }
    QEventLoop loop;
    QEventLoop* outer = g_loop;
    g_loop = &loop;
    const int code = loop.exec();
    g_loop = outer;
    g_quitPending = false;
    return code;
}

int QuitUserInterface(int code) {
    g_quitCode = code;
    if (g_loop)
        g_loop->exit(code);
    else
        g_quitPending = true;
    return 0;
}

// A pass run by the program itself shows the waiting indicator values first, so that
// whatever runs in the pass (a timer, a paint) meets them.
int ProcessSystemEvents(void) {
    if (!ui::started()) return UIE_NOT_STARTED;
    ui::applyPending();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return 0;
}

int GetUserEvent(int wait, int* panel, int* control) {
    if (panel) *panel = 0;
    if (control) *control = 0;
    if (!ui::started()) return UIE_NOT_STARTED;
    ui::applyPending();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    while (wait && g_events.empty() && !g_quitPending)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (g_events.empty()) return EVENT_NONE;
    const UserEvent e = g_events.front();
    g_events.pop_front();
    if (panel) *panel = e.panel;
    if (control) *control = e.control;
    return EVENT_COMMIT;
}

int SuspendTimerCallbacks(void) {
    g_timersSuspended = true;
    return 0;
}

int ResumeTimerCallbacks(void) {
    g_timersSuspended = false;
    return 0;
}

int SetSystemAttribute(int attribute, int value) {
    if (attribute != ATTR_USE_LOCALIZED_DECIMAL_SYMBOL) return UIE_BAD_ATTRIBUTE;
    g_localizedDecimal = value != 0;
    for (auto& [handle, p] : ui::panels())
        ui::applyNumberLocale(p->widget);
    return 0;
}

int SetWaitCursor(int on) {
    if (!ui::started()) return UIE_NOT_STARTED;
    if (on && !g_waitCursor) QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!on && g_waitCursor) QApplication::restoreOverrideCursor();
    g_waitCursor = on != 0;
    return 0;
}

int InstallQuitSignalPanel(int panel) {
    if (!ui::started()) return UIE_NOT_STARTED;
    if (!ui::findPanel(panel)) return UIE_BAD_HANDLE;
    const int rc = ui::installQuitRequests();
    if (rc != 0) return rc;
    g_quitPanel = panel;
    return 0;
}
