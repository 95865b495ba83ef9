// SIGINT and SIGTERM as quit requests: the handler writes a byte to a pipe, whose reading end
// a socket notifier watches on the program's thread.
#include "platform/ui/ui_internal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};
QSocketNotifier* g_signalNotifier = nullptr;

void onQuitSignal(int) {
    const int saved = errno;
    const char byte = 1;
    if (write(g_signalPipe[1], &byte, 1) < 0) {
        // the pipe is full: a request is already pending
    }
    errno = saved;
}

void takeQuitSignals() {
    char buf[64];
    while (read(g_signalPipe[0], buf, sizeof buf) > 0) {
    }
    ui::onQuitRequest();
}

} // namespace

namespace ui {

int installQuitRequests() {
    if (g_signalPipe[0] >= 0) return 0;
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return UIE_NOT_STARTED;
    g_signalNotifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(g_signalNotifier, &QSocketNotifier::activated, [] { takeQuitSignals(); });
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = onQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    return 0;
}

} // namespace ui
