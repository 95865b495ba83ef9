/*
 * Starts orlix-sim through Program and reads the ready line it prints on standard output to learn
 * its pseudo-terminal path and relay port. It also reads back the log file it was given.
 * SerialLine and RelayClient talk to it over the pseudo-terminal and TCP. Each of their reads
 * turns a time limit into one deadline on the monotonic clock and passes it down, so every poll in
 * the same call shares what is left of it.
 */
#include "support/sim_process.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

double nowSeconds() {
    return monotonicSeconds();
}

// Waits for fd to be readable until deadline; false on time-out.
bool waitReadable(int fd, double deadline) {
    double left = deadline - nowSeconds();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    // The time left is cut to whole milliseconds plus 1, so 0.4 ms left still waits 1 ms instead
    // of 0; a hangup also counts as readable, and the read then sees it.
    return poll(&p, 1, static_cast<int>(left * 1000) + 1) > 0;
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

SimProcess::SimProcess(std::vector<std::string> args, double readyTimeoutSeconds) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--log" && i + 1 < args.size()) logPath_ = args[i + 1];
        // Both "--log PATH" and "--log=PATH" are noted; 6 is the length of "--log=".
        if (args[i].rfind("--log=", 0) == 0) logPath_ = args[i].substr(6);
    }
    program_ = std::make_unique<Program>("orlix-sim", args);
    if (!program_->started()) {
        error_ = program_->error();
        return;
    }
    ok_ = readReadyLine(readyTimeoutSeconds);
    // A sim that never became ready is stopped at once rather than left running.
    if (!ok_) stop();
}

// "orlix-sim ready pty=<PATH or -> tcp=<PORT or 0>"
bool SimProcess::readReadyLine(double timeoutSeconds) {
    std::string out;
    bool ended = false;
    // Polls until the first line is complete or the child has ended, whichever comes first.
    WaitFor(
        [&] {
            ended = !program_->running();
            out = program_->out();
            return ended || out.find('\n') != std::string::npos;
        },
        timeoutSeconds);
    std::string line = out.substr(0, out.find('\n'));
    const std::string head = "orlix-sim ready pty=";
    auto tcp = line.rfind(" tcp=");
    // For "orlix-sim ready pty=/tmp/d/com tcp=0" the path is the text between the head and the
    // last " tcp=", here /tmp/d/com, and the port is 0.
    if (line.rfind(head, 0) != 0 || tcp == std::string::npos || tcp < head.size()) {
        error_ = out.empty() ? (ended ? "orlix-sim ended before it was ready"
                                      : "no ready line from orlix-sim within the time limit")
                             : "unexpected ready line: " + line;
        error_ += "; it said: " + program_->err();
        return false;
    }
    ptyPath_ = line.substr(head.size(), tcp - head.size());
    if (ptyPath_ == "-") ptyPath_.clear();
    // 5 skips " tcp="; atoi stops at the first non-digit.
    tcpPort_ = std::atoi(line.c_str() + tcp + 5);
    return true;
}

std::vector<std::string> SimProcess::logLines() const {
    std::vector<std::string> lines;
    if (logPath_.empty()) return lines;
    std::ifstream in(logPath_, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t start = 0, end;
    // A last line without its newline may still be being written and is left out, so each line
    // returned is whole.
    while ((end = all.find('\n', start)) != std::string::npos) {
        lines.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool SimProcess::waitForLogLines(std::size_t n, double timeoutSeconds) const {
    return WaitFor([&] { return logLines().size() >= n; }, timeoutSeconds);
}

SerialLine::SerialLine(const std::string& path) {
    // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling terminal.
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return;
    termios tio{};
    tcgetattr(fd_, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, B38400);
    cfsetospeed(&tio, B38400);
    // CLOCAL ignores the modem lines and CREAD enables the receiver; the flush then drops bytes
    // left on the line from before.
    tio.c_cflag |= CLOCAL | CREAD;
    tcsetattr(fd_, TCSANOW, &tio);
    tcflush(fd_, TCIOFLUSH);
}

SerialLine::~SerialLine() {
    if (fd_ >= 0) close(fd_);
}

bool SerialLine::write(const std::string& bytes) {
    return fd_ >= 0 && writeAll(fd_, bytes);
}

bool SerialLine::readByte(char* byte, double deadline) {
    // Up to 512 bytes are read at once and kept in pending_, so bytes after a frame's 0x01 stay
    // there for the next call instead of being lost.
    if (pending_.empty()) {
        if (!waitReadable(fd_, deadline)) return false;
        char buf[512];
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n <= 0) return false;
        pending_.assign(buf, static_cast<std::size_t>(n));
    }
    *byte = pending_[0];
    pending_.erase(0, 1);
    return true;
}

bool SerialLine::readBytes(std::size_t n, std::string* out, double timeoutSeconds) {
    out->clear();
    // One deadline covers all n bytes, not each byte.
    double deadline = nowSeconds() + timeoutSeconds;
    char c;
    while (out->size() < n && readByte(&c, deadline))
        out->push_back(c);
    return out->size() == n;
}

bool SerialLine::readFrame(std::string* out, double timeoutSeconds) {
    out->clear();
    double deadline = nowSeconds() + timeoutSeconds;
    char c;
    while (readByte(&c, deadline)) {
        out->push_back(c);
        if (c == '\x01') return true;
    }
    return false;
}

RelayClient::RelayClient(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // A failed connect leaves fd_ at -1, so ok() is false and both send and readMessage fail.
    if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd_);
        fd_ = -1;
    }
}

RelayClient::~RelayClient() {
    if (fd_ >= 0) close(fd_);
}

bool RelayClient::send(const std::string& bytes) {
    return fd_ >= 0 && writeAll(fd_, bytes);
}

bool RelayClient::readExactly(std::size_t n, std::string* out, double deadline) {
    while (out->size() < n) {
        if (!waitReadable(fd_, deadline)) return false;
        char buf[2048];
        // recv asks only for the bytes still missing, so the next message is never read into this
        // one.
        ssize_t got = recv(fd_, buf, std::min(sizeof buf, n - out->size()), 0);
        if (got <= 0) return false;
        out->append(buf, static_cast<std::size_t>(got));
    }
    return true;
}

bool RelayClient::readMessage(std::string* out, double timeoutSeconds) {
    out->clear();
    if (fd_ < 0) return false;
    double deadline = nowSeconds() + timeoutSeconds;
    if (!readExactly(5, out, deadline)) return false;
    // The four hex digits after the type byte give the payload length: 001A is 26, so the whole
    // message is 31 bytes.
    std::size_t length = std::strtoul(out->substr(1, 4).c_str(), nullptr, 16);
    return readExactly(5 + length, out, deadline);
}

std::vector<std::string> ListSerials(std::vector<std::string> options) {
    options.push_back("--list-serials");
    std::istringstream lines(RunProgram("orlix-sim", options).out);
    std::vector<std::string> serials;
    for (std::string s; std::getline(lines, s);) {
        // A trailing carriage return is dropped; empty lines are kept.
        if (!s.empty() && s.back() == '\r') s.pop_back();
        serials.push_back(s);
    }
    return serials;
}
