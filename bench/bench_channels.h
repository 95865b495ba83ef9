#pragma once
// Channels for the benchmarks: orlix-sim started with a full record queue, raw byte
// helpers, and a raw ping-pong of given byte counts over a fresh pseudo-terminal pair or
// loopback socket pair, to set the link's figures against.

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

extern char** environ;

namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- orlix-sim -----------------------------------------------------------------------------

struct Sim {
    pid_t pid = -1;
    std::string pty;
    int port = 0;
};

// Starts orlix-sim and reads its ready line: "orlix-sim ready pty=<PATH> tcp=<PORT>".
bool StartSim(const std::string& ptyLink, Sim* sim, const char* fifo = "65535") {
    std::string binary = std::string(ORLIX_BIN_DIR) + "/orlix-sim";
    const char* argv[] = {binary.c_str(), "--pty", ptyLink.c_str(),     "--tcp", "0",
                          "--fifo",       fifo,    "--report-interval", "0",     nullptr};
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    int spawned =
        posix_spawn(&sim->pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string line;
    double deadline = Now() + 10;
    while (spawned == 0 && line.find('\n') == std::string::npos && Now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        if (read(out[0], &c, 1) != 1) break;
        line += c;
    }
    close(out[0]);
    auto pty = line.find("pty="), tcp = line.find(" tcp=");
    if (pty == std::string::npos || tcp == std::string::npos) return false;
    sim->pty = line.substr(pty + 4, tcp - pty - 4);
    sim->port = std::atoi(line.c_str() + tcp + 5);
    return true;
}

void StopSim(const Sim& sim) {
    if (sim.pid <= 0) return;
    kill(sim.pid, SIGTERM);
    waitpid(sim.pid, nullptr, 0);
}

// ---- byte helpers --------------------------------------------------------------------------

bool WriteAll(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, data, n);
        if (w <= 0) return false;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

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

// ---- raw ping-pong over a fresh channel of the same kind ------------------------------------

// The responder reads `out` bytes and answers with `back` bytes, n times.
double PingPong(int client, int server, const Counts& c, int n) {
    std::thread responder([&] {
        char in[2048], reply[2048];
        std::memset(reply, 'R', sizeof reply);
        for (int i = 0; i < n; ++i)
            if (!ReadAll(server, in, c.out) || !WriteAll(server, reply, c.back)) return;
    });
    char request[2048], in[2048];
    std::memset(request, 'Q', sizeof request);
    double start = Now();
    int done = 0;
    for (; done < n; ++done)
        if (!WriteAll(client, request, c.out) || !ReadAll(client, in, c.back)) break;
    double rate = done / (Now() - start);
    responder.join();
    return done == n ? rate : 0;
}

double PtyPingPong(const Counts& c, int n) {
    int master, slave;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return 0;
    MakeRaw(slave);
    double rate = PingPong(slave, master, c, n);
    close(master);
    close(slave);
    return rate;
}

double TcpPingPong(const Counts& c, int n) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    int client = ConnectLoopback(ntohs(a.sin_port));
    int server = accept(listener, nullptr, nullptr);
    int one = 1;
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    double rate = client >= 0 && server >= 0 ? PingPong(client, server, c, n) : 0;
    close(client);
    close(server);
    close(listener);
    return rate;
}

} // namespace
