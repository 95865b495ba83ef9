#pragma once
// Channels for the benchmarks: orlix-sim started with a full record queue, raw byte
// helpers, one raw GetRecord exchange with the simulator to learn the byte counts, and the
// raw clients that the link is measured against.

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/bench_sim.h"

inline bool ReadAll(int fd, char* data, std::size_t n) {
    while (n > 0) {
        ssize_t r = read(fd, data, n);
        if (r <= 0) return false;
        data += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// Reads up to and including the byte `last` (2 s at most); returns the count, 0 on failure.
inline std::size_t ReadThrough(int fd, char last, std::string* out) {
    double deadline = Now() + 2;
    while (Now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[512];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return 0;
        out->append(buf, static_cast<std::size_t>(n));
        if (out->back() == last) return out->size();
    }
    return 0;
}

inline void MakeRaw(int fd) {
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
}

// The 0x82 command text to the coordinator, checksum included: 28 71 00 82 xx.
inline std::string GetRecordText() {
    std::string text = "28710082";
    int x = 0;
    for (char c : text)
        x ^= static_cast<unsigned char>(c);
    char sum[3];
    std::snprintf(sum, sizeof sum, "%02X", x);
    return text + sum;
}

// ---- one raw exchange against the simulator gives the byte counts --------------------------

struct Counts {
    std::size_t out = 0, back = 0;
};

inline bool ProbePty(const std::string& path, Counts* c) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return false;
    MakeRaw(fd);
    std::string request = std::string("\xFF\xFF\x00", 3) + GetRecordText() + "\x01", reply;
    bool ok = WriteAll(fd, request.data(), request.size());
    c->out = request.size();
    c->back = ok ? ReadThrough(fd, '\x01', &reply) : 0;
    close(fd);
    return c->back > 0;
}

inline int ConnectLoopback(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

inline bool ProbeRelay(int port, Counts* c) {
    int fd = ConnectLoopback(port);
    if (fd < 0) return false;
    std::string text = GetRecordText();
    char header[6];
    std::snprintf(header, sizeof header, "b%04X", static_cast<unsigned>(text.size()));
    std::string request = header + text;
    char reply[5 + 1024];
    bool ok = WriteAll(fd, request.data(), request.size()) && ReadAll(fd, reply, 5);
    std::size_t length = ok ? std::strtoul(std::string(reply + 1, 4).c_str(), nullptr, 16) : 0;
    ok = ok && length <= 1024 && ReadAll(fd, reply + 5, length);
    close(fd);
    c->out = request.size();
    c->back = ok ? 5 + length : 0;
    return ok;
}

// ---- raw clients ---------------------------------------------------------------------------

// Waits for the descriptor to become readable with the time left to the deadline, as the
// link does: the raw clients wait the same way, so a ratio compares like with like.
inline bool WaitReadable(int fd, double deadline) {
    double left = std::max(0.0, deadline - Now());
    timespec ts{static_cast<time_t>(left), static_cast<long>((left - std::floor(left)) * 1e9)};
    pollfd p{fd, POLLIN, 0};
    return ppoll(&p, 1, &ts, nullptr) > 0;
}

// A raw serial client on a device, set up as the link sets up its port (non-blocking,
// raw). An exchange is one write, then waits and reads (2 s at most) through the end byte;
// with `flush` it first discards both queues with one call, as the link must before every
// command frame.
struct RawLine {
    int fd = -1;
    explicit RawLine(const std::string& device) {
        fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0) MakeRaw(fd);
    }
    ~RawLine() {
        if (fd >= 0) close(fd);
    }
    RawLine(const RawLine&) = delete;
    RawLine& operator=(const RawLine&) = delete;
    // The bytes that came back, 0 on a failure.
    std::size_t Exchange(const std::string& request, bool flush) {
        if (flush && tcflush(fd, TCIOFLUSH) != 0) return 0;
        if (!WriteAll(fd, request.data(), request.size())) return 0;
        double deadline = Now() + 2;
        char buf[4096];
        std::size_t got = 0;
        for (;;) {
            if (!WaitReadable(fd, deadline)) return 0;
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) return 0;
            got += static_cast<std::size_t>(n);
            if (buf[n - 1] == '\x01') return got;
        }
    }
};

// A raw relay client: one send, then waits and reads (2 s at most) one whole message.
struct RawRelay {
    int fd = -1;
    explicit RawRelay(int port) { fd = ConnectLoopback(port); }
    ~RawRelay() {
        if (fd >= 0) close(fd);
    }
    RawRelay(const RawRelay&) = delete;
    RawRelay& operator=(const RawRelay&) = delete;
    // The bytes of the answer, 0 on a failure.
    std::size_t Exchange(const std::string& request) {
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request.size()))
            return 0;
        double deadline = Now() + 2;
        char buf[5 + 1024];
        std::size_t got = 0, want = 5;
        while (got < want) {
            if (!WaitReadable(fd, deadline)) return 0;
            ssize_t n = recv(fd, buf + got, sizeof buf - got, MSG_DONTWAIT);
            if (n <= 0) return 0;
            got += static_cast<std::size_t>(n);
            if (got >= 5) want = 5 + std::strtoul(std::string(buf + 1, 4).c_str(), nullptr, 16);
            if (want > sizeof buf) return 0;
        }
        return got;
    }
};
