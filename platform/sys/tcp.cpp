// TCP client connections over POSIX sockets. Events reach the callback on the program's
// thread: from ProcessTCPEvents, from WaitForTCPEvents (poll on the sockets), or from
// the Qt event loop through a socket notifier made once a QCoreApplication exists.
// Each connection keeps a receive buffer filled by one recv of all that is waiting: the
// event test fills it (no peek) and the callback's reads are served from it.
#include "platform/tcp.h"
#include "platform/sys/waits.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

enum { kMaxConnections = 16, kRecvSize = 4096 };
constexpr unsigned kDefaultConnectMs = 5000;

struct Connection {
    int fd = -1;
    tcpFuncPtr callback = nullptr;
    void* callbackData = nullptr;
    bool peerClosed = false; // the disconnect event was delivered; no more events
    bool delivering = false; // inside this connection's callback
    bool muted = false;      // notifier switched off while its callback runs a nested loop
    bool redeliveryPosted = false;
    QPointer<QSocketNotifier> notifier;
    int head = 0, tail = 0; // unread bytes are in[head..tail)
    char in[kRecvSize];
};
Connection g_conns[kMaxConnections]; // handle = index + 1

Connection* ConnOf(unsigned handle) {
    if (handle < 1 || handle > kMaxConnections || g_conns[handle - 1].fd < 0) return nullptr;
    return &g_conns[handle - 1];
}

int Buffered(const Connection& c) {
    return c.tail - c.head;
}

// One recv of what is waiting into the empty buffer: the count, 0 when the peer closed,
// -1 with errno otherwise.
ssize_t Fill(Connection& c) {
    c.head = c.tail = 0;
    ssize_t n = recv(c.fd, c.in, kRecvSize, MSG_DONTWAIT);
    if (n > 0) c.tail = static_cast<int>(n);
    return n;
}

// What the connection has for its owner now: TCP_DATAREADY, TCP_DISCONNECT or 0.
int PendingEvent(Connection& c) {
    if (c.fd < 0 || c.peerClosed) return 0;
    if (Buffered(c) > 0) return TCP_DATAREADY;
    ssize_t n = Fill(c);
    if (n > 0) return TCP_DATAREADY;
    if (n == 0) return TCP_DISCONNECT;
    return (errno == EAGAIN || errno == EINTR) ? 0 : TCP_DISCONNECT;
}

void StopNotifier(Connection& c) {
    if (!c.notifier) return;
    c.notifier->setEnabled(false);
    c.notifier->deleteLater();
    c.notifier = nullptr;
}

int Deliver(unsigned handle);

// Bytes left in the buffer raise no socket event, so the event loop is asked to
// deliver them once more.
void PostRedelivery(unsigned handle) {
    Connection& c = g_conns[handle - 1];
    if (!c.notifier || c.redeliveryPosted || c.peerClosed || Buffered(c) == 0) return;
    c.redeliveryPosted = true;
    QMetaObject::invokeMethod(
        c.notifier,
        [handle] {
            g_conns[handle - 1].redeliveryPosted = false;
            Deliver(handle);
        },
        Qt::QueuedConnection);
}

void AfterCallback(unsigned handle) {
    Connection* c = ConnOf(handle); // the callback may have disconnected this very handle
    if (!c) return;
    c->delivering = false;
    if (c->muted && c->notifier && !c->peerClosed) c->notifier->setEnabled(true);
    c->muted = false;
    PostRedelivery(handle);
}

// Delivers the pending event of one connection; returns 1 when one was delivered.
int Deliver(unsigned handle) {
    Connection* c = ConnOf(handle);
    if (!c || c->delivering) return 0;
    int event = PendingEvent(*c);
    if (event == 0) return 0;
    if (event == TCP_DISCONNECT) {
        c->peerClosed = true;
        StopNotifier(*c);
    }
    if (!c->callback) return 1;
    c->delivering = true;
    c->callback(handle, event, TCP_NO_ERROR, c->callbackData);
    AfterCallback(handle);
    return 1;
}

// The notifier stays on through every delivery; only when a callback runs a nested
// event loop while its socket has more data is it switched off, until the callback ends.
void OnReadable(unsigned handle) {
    Connection* c = ConnOf(handle);
    if (c && c->delivering) {
        if (c->notifier) c->notifier->setEnabled(false);
        c->muted = true;
        return;
    }
    Deliver(handle);
}

void EnsureNotifier(unsigned handle) {
    Connection& c = g_conns[handle - 1];
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || c.notifier || c.peerClosed) return;
    auto* n = new QSocketNotifier(c.fd, QSocketNotifier::Read, app);
    QObject::connect(n, &QSocketNotifier::activated, n, [handle] { OnReadable(handle); });
    c.notifier = n;
    PostRedelivery(handle);
}

// Set while a connection may lack its notifier (made before the application object).
bool g_notifiersDue = false;

void EnsureNotifiers() {
    if (!g_notifiersDue || !QCoreApplication::instance()) return;
    for (unsigned h = 1; h <= kMaxConnections; ++h)
        if (g_conns[h - 1].fd >= 0) EnsureNotifier(h);
    g_notifiersDue = false;
}

// Connections made before the application object get their notifiers when it appears.
void OnApplicationStart() {
    g_notifiersDue = true;
    EnsureNotifiers();
}
Q_COREAPP_STARTUP_FUNCTION(OnApplicationStart)

int FreeSlot() {
    for (int i = 0; i < kMaxConnections; ++i)
        if (g_conns[i].fd < 0) return i;
    return -1;
}

// Connects one address before the deadline; returns the socket or a negative code.
int ConnectOne(const addrinfo* ai, double deadline) {
    int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) return TCP_CANNOT_CONNECT;
    if (connect(fd, ai->ai_addr, ai->ai_addrlen) != 0 && errno != EINPROGRESS) {
        close(fd);
        return TCP_CANNOT_CONNECT;
    }
    int ready = sysimpl::WaitFdCallingHook(&fd, POLLOUT, deadline);
    int err = 0;
    socklen_t len = sizeof err;
    if (ready > 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) {
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return fd;
    }
    close(fd);
    return ready == 0 ? TCP_TIMEOUT : TCP_CANNOT_CONNECT;
}

int ConnectHost(const char* host, unsigned port, unsigned timeoutMs) {
    char service[16];
    std::snprintf(service, sizeof service, "%u", port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host, service, &hints, &list) != 0 || !list) return TCP_HOST_NOT_FOUND;
    double deadline = sysimpl::Now() + (timeoutMs ? timeoutMs : kDefaultConnectMs) / 1000.0;
    int result = TCP_CANNOT_CONNECT;
    for (addrinfo* ai = list; ai && result < 0; ai = ai->ai_next) {
        result = ConnectOne(ai, deadline);
        if (result == TCP_TIMEOUT) break;
    }
    freeaddrinfo(list);
    return result;
}

} // namespace

int ConnectToTCPServer(unsigned* conversationHandle, unsigned portNumber,
                       const char* serverHostName, tcpFuncPtr callback, void* callbackData,
                       unsigned timeoutMs) {
    if (!conversationHandle || !serverHostName || !*serverHostName || portNumber > 65535)
        return TCP_UNKNOWN_ERROR;
    int slot = FreeSlot();
    if (slot < 0) return TCP_UNKNOWN_ERROR;
    int fd = ConnectHost(serverHostName, portNumber, timeoutMs);
    if (fd < 0) return fd;
    Connection& c = g_conns[slot];
    c.fd = fd;
    c.callback = callback;
    c.callbackData = callbackData;
    c.peerClosed = false;
    c.delivering = c.muted = c.redeliveryPosted = false;
    c.head = c.tail = 0;
    *conversationHandle = static_cast<unsigned>(slot + 1);
    EnsureNotifier(*conversationHandle);
    if (!c.notifier) g_notifiersDue = true;
    return TCP_NO_ERROR;
}

int DisconnectFromTCPServer(unsigned handle) {
    Connection* c = ConnOf(handle);
    if (!c) return TCP_BAD_HANDLE;
    StopNotifier(*c);
    close(c->fd);
    c->fd = -1;
    c->callback = nullptr;
    c->callbackData = nullptr;
    c->peerClosed = false;
    c->delivering = c->muted = c->redeliveryPosted = false;
    c->head = c->tail = 0;
    return TCP_NO_ERROR;
}

int ClientTCPWrite(unsigned handle, const void* data, unsigned size, unsigned timeoutMs) {
    Connection* c = ConnOf(handle);
    if (!c) return TCP_BAD_HANDLE;
    if (!data && size) return TCP_WRITE_FAILED;
    const char* bytes = static_cast<const char*>(data);
    double deadline = sysimpl::Now() + timeoutMs / 1000.0;
    unsigned done = 0;
    while (done < size) {
        ssize_t n = send(c->fd, bytes + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<unsigned>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return TCP_WRITE_FAILED;
        int ready = sysimpl::WaitFdCallingHook(&c->fd, POLLOUT, deadline);
        if (ready == 0) return TCP_TIMEOUT;
        if (ready < 0 || (ready & (POLLERR | POLLNVAL))) return TCP_WRITE_FAILED;
    }
    return static_cast<int>(done);
}

int ClientTCPRead(unsigned handle, void* buffer, unsigned size, unsigned timeoutMs) {
    Connection* c = ConnOf(handle);
    if (!c) return TCP_BAD_HANDLE;
    if (!buffer && size) return TCP_READ_FAILED;
    if (size == 0) return 0;
    double deadline = Buffered(*c) > 0 ? 0 : sysimpl::Now() + timeoutMs / 1000.0;
    while (Buffered(*c) == 0) {
        ssize_t n = Fill(*c);
        if (n > 0) break;
        if (n == 0) return TCP_READ_FAILED; // the peer closed the connection
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return TCP_READ_FAILED;
        int ready = sysimpl::WaitFdCallingHook(&c->fd, POLLIN, deadline);
        if (ready == 0) return TCP_TIMEOUT;
        if (ready < 0 || (ready & POLLNVAL)) return TCP_READ_FAILED;
    }
    unsigned n =
        static_cast<unsigned>(Buffered(*c)) < size ? static_cast<unsigned>(Buffered(*c)) : size;
    std::memcpy(buffer, c->in + c->head, n);
    c->head += static_cast<int>(n);
    return static_cast<int>(n);
}

int ProcessTCPEvents(void) {
    EnsureNotifiers();
    int delivered = 0;
    for (unsigned h = 1; h <= kMaxConnections; ++h)
        delivered += Deliver(h);
    return delivered;
}

// A connection that can raise an event now without a wait: bytes left in its buffer.
bool AnyBuffered() {
    for (const Connection& c : g_conns)
        if (c.fd >= 0 && !c.peerClosed && !c.delivering && Buffered(c) > 0) return true;
    return false;
}

// Sleeps on the sockets that can still raise an event; sockets inside their own
// callback are left out, so their unread data cannot wake the wait at once. Only the
// sockets that woke the wait are read.
int WaitForTCPEvents(double maxSeconds) {
    EnsureNotifiers();
    if (AnyBuffered()) return ProcessTCPEvents();
    double deadline = sysimpl::Now() + (maxSeconds > 0 ? maxSeconds : 0);
    for (;;) {
        pollfd fds[kMaxConnections];
        unsigned handles[kMaxConnections];
        int count = 0;
        for (unsigned h = 1; h <= kMaxConnections; ++h) {
            const Connection& c = g_conns[h - 1];
            if (c.fd < 0 || c.peerClosed || c.delivering) continue;
            handles[count] = h;
            fds[count++] = {c.fd, POLLIN, 0};
        }
        int ready = sysimpl::WaitFds(fds, count, deadline);
        if (ready <= 0) return 0;
        int delivered = 0;
        for (int i = 0; i < count; ++i)
            if (fds[i].revents) delivered += Deliver(handles[i]);
        if (delivered > 0 || sysimpl::Now() >= deadline) return delivered;
    }
}
