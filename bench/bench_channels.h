#pragma once
// Channels for the benchmarks: orlix-sim started with a full record queue, raw byte
// helpers, and one raw GetRecord exchange with the simulator to learn the byte counts.

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

namespace {

bool ReadAll(int fd, char* data, std::size_t n) {
    while (n > 0) {
        ssize_t r = read(fd, data, n);
        if (r <= 0) return false;
        data += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// Reads up to and including the byte `last` (2 s at most); returns the count, 0 on failure.
std::size_t ReadThrough(int fd, char last, std::string* out) {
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

void MakeRaw(int fd) {
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
}

// The 0x82 command text to the coordinator, checksum included: 28 71 00 82 xx.
std::string GetRecordText() {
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

bool ProbePty(const std::string& path, Counts* c) {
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

int ConnectLoopback(int port) {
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

bool ProbeRelay(int port, Counts* c) {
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

} // namespace
