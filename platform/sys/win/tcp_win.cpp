// Windows: TCP client connections over Winsock 2. Events reach the callback on the program's
// thread, from ProcessTCPEvents and from WaitForTCPEvents (select() on the sockets); there is
// no event loop of Qt's on this side. Each connection keeps a receive buffer filled by one
// recv of all that is waiting: the event test fills it (no peek) and the callback's reads
// are served from it.
#include "platform/sys/win/waits_win.h"
#include "platform/tcp.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cstring>

namespace {

enum { kMaxConnections = 16, kRecvSize = 4096 };
constexpr unsigned kDefaultConnectMs = 5000;

struct Connection {
    SOCKET s = INVALID_SOCKET;
    tcpFuncPtr callback = nullptr;
    void* callbackData = nullptr;
    bool peerClosed = false; // the disconnect event was delivered; no more events
    bool delivering = false; // inside this connection's callback
    int head = 0, tail = 0;  // unread bytes are in[head..tail)
    char in[kRecvSize];
};
Connection g_conns[kMaxConnections]; // handle = index + 1

bool StartWinsock() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

Connection* ConnOf(unsigned handle) {
    if (handle < 1 || handle > kMaxConnections || g_conns[handle - 1].s == INVALID_SOCKET)
        return nullptr;
    return &g_conns[handle - 1];
}

int Buffered(const Connection& c) {
    return c.tail - c.head;
}

// One recv of what is waiting into the empty buffer (the socket does not block): the count,
// 0 when the peer closed, -1 otherwise (WSAGetLastError tells).
int Fill(Connection& c) {
    c.head = c.tail = 0;
    int n = recv(c.s, c.in, kRecvSize, 0);
    if (n > 0) c.tail = n;
    return n;
}

// Waits until the socket reports one of `events` or the deadline passes, calling the wait
// hook every WAIT_HOOK_INTERVAL meanwhile. *s is read again after each call: a connection
// closed by the hook ends the wait with POLLNVAL. The revents, 0 at the deadline, -1.
int WaitSocket(const SOCKET* s, short events, double deadline) {
    for (;;) {
        WSAPOLLFD p{*s, events, 0};
        int n = WSAPoll(&p, 1,
                        static_cast<INT>(sysimpl::MillisecondsUntil(sysimpl::SliceEnd(deadline))));
        if (n < 0) return -1;
        if (n > 0) return p.revents;
        if (!sysimpl::CallHookBefore(deadline)) {
            if (sysimpl::Now() >= deadline) return 0;
            continue;
        }
        if (*s == INVALID_SOCKET) return POLLNVAL;
    }
}

// What the connection has for its owner now: TCP_DATAREADY, TCP_DISCONNECT or 0.
int PendingEvent(Connection& c) {
    if (c.s == INVALID_SOCKET || c.peerClosed) return 0;
    if (Buffered(c) > 0) return TCP_DATAREADY;
    int n = Fill(c);
    if (n > 0) return TCP_DATAREADY;
    if (n == 0) return TCP_DISCONNECT;
    return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : TCP_DISCONNECT;
}

// Delivers the pending event of one connection; returns 1 when one was delivered.
int Deliver(unsigned handle) {
    Connection* c = ConnOf(handle);
    if (!c || c->delivering) return 0;
    int event = PendingEvent(*c);
    if (event == 0) return 0;
    if (event == TCP_DISCONNECT) c->peerClosed = true;
    if (!c->callback) return 1;
    c->delivering = true;
    c->callback(handle, event, TCP_NO_ERROR, c->callbackData);
    if (Connection* after = ConnOf(handle)) after->delivering = false; // may be disconnected
    return 1;
}

int FreeSlot() {
    for (int i = 0; i < kMaxConnections; ++i)
        if (g_conns[i].s == INVALID_SOCKET) return i;
    return -1;
}

bool SetNonBlocking(SOCKET s) {
    u_long on = 1;
    return ioctlsocket(s, FIONBIO, &on) == 0;
}

// Connects one address before the deadline; returns the socket, or INVALID_SOCKET with
// *code set.
SOCKET ConnectOne(const addrinfo* ai, double deadline, int* code) {
    *code = TCP_CANNOT_CONNECT;
    SOCKET s = socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
    if (s == INVALID_SOCKET) return s;
    if (!SetNonBlocking(s) || (connect(s, ai->ai_addr, static_cast<int>(ai->ai_addrlen)) != 0 &&
                               WSAGetLastError() != WSAEWOULDBLOCK)) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    int ready = WaitSocket(&s, POLLOUT, deadline);
    int err = 0;
    int len = sizeof err;
    if (ready > 0 && !(ready & (POLLERR | POLLHUP)) &&
        getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) == 0 && err == 0) {
        BOOL one = TRUE;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
        return s;
    }
    closesocket(s);
    if (ready == 0) *code = TCP_TIMEOUT;
    return INVALID_SOCKET;
}

SOCKET ConnectHost(const char* host, unsigned port, unsigned timeoutMs, int* code) {
    char service[16];
    std::snprintf(service, sizeof service, "%u", port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    *code = TCP_HOST_NOT_FOUND;
    if (getaddrinfo(host, service, &hints, &list) != 0 || !list) return INVALID_SOCKET;
    double deadline = sysimpl::Now() + (timeoutMs ? timeoutMs : kDefaultConnectMs) / 1000.0;
    SOCKET s = INVALID_SOCKET;
    *code = TCP_CANNOT_CONNECT;
    for (addrinfo* ai = list; ai && s == INVALID_SOCKET; ai = ai->ai_next) {
        s = ConnectOne(ai, deadline, code);
        if (*code == TCP_TIMEOUT) break;
    }
    freeaddrinfo(list);
    return s;
}

// A connection that can raise an event now without a wait: bytes left in its buffer.
bool AnyBuffered() {
    for (const Connection& c : g_conns)
        if (c.s != INVALID_SOCKET && !c.peerClosed && !c.delivering && Buffered(c) > 0) return true;
    return false;
}

} // namespace

int ConnectToTCPServer(unsigned* conversationHandle, unsigned portNumber,
                       const char* serverHostName, tcpFuncPtr callback, void* callbackData,
                       unsigned timeoutMs) {
    if (!conversationHandle || !serverHostName || !*serverHostName || portNumber > 65535)
        return TCP_UNKNOWN_ERROR;
    if (!StartWinsock()) return TCP_UNKNOWN_ERROR;
    int slot = FreeSlot();
    if (slot < 0) return TCP_UNKNOWN_ERROR;
    int code = 0;
    SOCKET s = ConnectHost(serverHostName, portNumber, timeoutMs, &code);
    if (s == INVALID_SOCKET) return code;
    Connection& c = g_conns[slot];
    c.s = s;
    c.callback = callback;
    c.callbackData = callbackData;
    c.peerClosed = c.delivering = false;
    c.head = c.tail = 0;
    *conversationHandle = static_cast<unsigned>(slot + 1);
    return TCP_NO_ERROR;
}

int DisconnectFromTCPServer(unsigned handle) {
    Connection* c = ConnOf(handle);
    if (!c) return TCP_BAD_HANDLE;
    closesocket(c->s);
    c->s = INVALID_SOCKET;
    c->callback = nullptr;
    c->callbackData = nullptr;
    c->peerClosed = c->delivering = false;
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
        int n = send(c->s, bytes + done, static_cast<int>(size - done), 0);
        if (n > 0) {
            done += static_cast<unsigned>(n);
            continue;
        }
        if (WSAGetLastError() != WSAEWOULDBLOCK) return TCP_WRITE_FAILED;
        int ready = WaitSocket(&c->s, POLLOUT, deadline);
        if (ready == 0) return TCP_TIMEOUT;
        if (ready < 0 || (ready & (POLLERR | POLLNVAL | POLLHUP))) return TCP_WRITE_FAILED;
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
        int n = Fill(*c);
        if (n > 0) break;
        if (n == 0) return TCP_READ_FAILED; // the peer closed the connection
        if (WSAGetLastError() != WSAEWOULDBLOCK) return TCP_READ_FAILED;
        int ready = WaitSocket(&c->s, POLLIN, deadline);
        if (ready == 0) return TCP_TIMEOUT;
        if (ready < 0 || (ready & POLLNVAL)) return TCP_READ_FAILED;
        c = ConnOf(handle); // the hook may have closed it
        if (!c) return TCP_READ_FAILED;
    }
    unsigned n =
        static_cast<unsigned>(Buffered(*c)) < size ? static_cast<unsigned>(Buffered(*c)) : size;
    std::memcpy(buffer, c->in + c->head, n);
    c->head += static_cast<int>(n);
    return static_cast<int>(n);
}

int ProcessTCPEvents(void) {
    int delivered = 0;
    for (unsigned h = 1; h <= kMaxConnections; ++h)
        delivered += Deliver(h);
    return delivered;
}

// Sleeps on the sockets that can still raise an event; sockets inside their own callback
// are left out, so their unread data cannot wake the wait at once. Only the sockets that
// woke the wait are read. select() rather than WSAPoll: under Wine a relay exchange waiting
// in WSAPoll took more than twice as long.
int WaitForTCPEvents(double maxSeconds) {
    if (AnyBuffered()) return ProcessTCPEvents();
    double deadline = sysimpl::Now() + (maxSeconds > 0 ? maxSeconds : 0);
    for (;;) {
        WSAPOLLFD fds[kMaxConnections];
        unsigned handles[kMaxConnections];
        int count = 0;
        for (unsigned h = 1; h <= kMaxConnections; ++h) {
            const Connection& c = g_conns[h - 1];
            if (c.s == INVALID_SOCKET || c.peerClosed || c.delivering) continue;
            handles[count] = h;
            fds[count++] = {c.s, POLLIN, 0};
        }
        unsigned long ms = sysimpl::MillisecondsUntil(deadline);
        // select() refuses an empty set: with no connection, sleep out the wait.
        if (count == 0) {
            if (ms > 0) Sleep(ms);
            return 0;
        }
        fd_set readable;
        FD_ZERO(&readable);
        for (int i = 0; i < count; ++i)
            FD_SET(fds[i].fd, &readable);
        timeval tv{static_cast<long>(ms / 1000), static_cast<long>(ms % 1000) * 1000};
        int ready = select(0, &readable, nullptr, nullptr, &tv);
        if (ready <= 0) return 0;
        for (int i = 0; i < count; ++i)
            fds[i].revents = FD_ISSET(fds[i].fd, &readable) ? POLLIN : 0;
        int delivered = 0;
        for (int i = 0; i < count; ++i)
            if (fds[i].revents) delivered += Deliver(handles[i]);
        if (delivered > 0 || sysimpl::Now() >= deadline) return delivered;
    }
}
