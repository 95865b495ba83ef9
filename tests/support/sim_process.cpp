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
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

double monotonicSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

namespace {

double nowSeconds() {
    return monotonicSeconds();
}

// A short pause between two looks at a condition nothing can signal (a file growing,
// a child ending).
void pauseBriefly() {
    timespec ts{0, 5 * 1000 * 1000};
    nanosleep(&ts, nullptr);
}

// Waits for fd to be readable until deadline; false on time-out.
bool waitReadable(int fd, double deadline) {
    double left = deadline - nowSeconds();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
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

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/orlix-test-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) != nullptr) path_ = buf.data();
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string SimProcess::defaultBinary() {
#ifdef ORLIX_BIN_DIR
    return std::string(ORLIX_BIN_DIR) + "/orlix-sim";
#else
    return "orlix-sim";
#endif
}

SimProcess::SimProcess(std::vector<std::string> args, std::string binary,
                       double readyTimeoutSeconds) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--log" && i + 1 < args.size()) logPath_ = args[i + 1];
        if (args[i].rfind("--log=", 0) == 0) logPath_ = args[i].substr(6);
    }
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    std::vector<char*> argv;
    argv.push_back(binary.data());
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        // The test's own descriptors (a pty it opened, sockets) must not live on in the child.
        if (close_range(3, ~0U, 0) != 0)
            for (int fd = 3; fd < 1024; ++fd)
                close(fd);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    if (pid_ < 0) {
        error_ = std::string("fork: ") + std::strerror(errno);
        close(out[0]);
        return;
    }
    ok_ = readReadyLine(out[0], readyTimeoutSeconds);
    close(out[0]);
    if (!ok_) stop();
}

// "orlix-sim ready pty=<PATH or -> tcp=<PORT or 0>"
bool SimProcess::readReadyLine(int fd, double timeoutSeconds) {
    std::string line;
    double deadline = nowSeconds() + timeoutSeconds;
    while (line.find('\n') == std::string::npos) {
        double left = deadline - nowSeconds();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0) {
            error_ = "no ready line from orlix-sim within the time limit";
            return false;
        }
        char buf[256];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) {
            error_ = "orlix-sim ended before it was ready (see its messages above)";
            return false;
        }
        line.append(buf, static_cast<std::size_t>(n));
        if (line.size() > 4096) break;
    }
    line = line.substr(0, line.find('\n'));
    const std::string head = "orlix-sim ready pty=";
    auto tcp = line.rfind(" tcp=");
    if (line.rfind(head, 0) != 0 || tcp == std::string::npos || tcp < head.size()) {
        error_ = "unexpected ready line: " + line;
        return false;
    }
    ptyPath_ = line.substr(head.size(), tcp - head.size());
    if (ptyPath_ == "-") ptyPath_.clear();
    tcpPort_ = std::atoi(line.c_str() + tcp + 5);
    return true;
}

SimProcess::~SimProcess() {
    stop();
}

int SimProcess::stop(double timeoutSeconds) {
    if (pid_ <= 0) return exitStatus_;
    kill(pid_, SIGTERM);
    double deadline = nowSeconds() + timeoutSeconds;
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && nowSeconds() < deadline)
        pauseBriefly();
    if (done == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        exitStatus_ = -1;
    } else {
        exitStatus_ = done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    pid_ = -1;
    return exitStatus_;
}

std::vector<std::string> SimProcess::logLines() const {
    std::vector<std::string> lines;
    if (logPath_.empty()) return lines;
    std::ifstream in(logPath_, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t start = 0, end;
    while ((end = all.find('\n', start)) != std::string::npos) {
        lines.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool SimProcess::waitForLogLines(std::size_t n, double timeoutSeconds) const {
    double deadline = nowSeconds() + timeoutSeconds;
    while (logLines().size() < n) {
        if (nowSeconds() >= deadline) return false;
        pauseBriefly();
    }
    return true;
}

SerialLine::SerialLine(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return;
    termios tio{};
    tcgetattr(fd_, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, B38400);
    cfsetospeed(&tio, B38400);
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
    std::size_t length = std::strtoul(out->substr(1, 4).c_str(), nullptr, 16);
    return readExactly(5 + length, out, deadline);
}

namespace {

int hexByte(const std::string& text, std::size_t at) {
    if (text.size() < at + 2) return -1;
    char* end = nullptr;
    std::string two = text.substr(at, 2);
    long v = std::strtol(two.c_str(), &end, 16);
    return *end == '\0' && std::isxdigit(static_cast<unsigned char>(two[0])) ? static_cast<int>(v)
                                                                             : -1;
}

std::string hex2(int v) {
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02X", v & 0xFF);
    return buf;
}

int xorChars(const std::string& text) {
    int x = 0;
    for (unsigned char c : text)
        x ^= c;
    return x;
}

} // namespace

std::string commandText(int dest, int src, int tag, int code, const std::string& fields) {
    std::string text = hex2(dest) + hex2(src) + hex2(tag) + hex2(code) + fields;
    return text + hex2(xorChars(text));
}

std::string lineCommand(const std::string& text) {
    return std::string("\xFF\xFF", 2) + std::string(1, '\0') + text + "\x01";
}

bool splitReply(const std::string& text, ReplyText* out) {
    *out = ReplyText{};
    if (text.size() < 10) return false;
    int* header[4] = {&out->dest, &out->src, &out->tag, &out->status};
    for (std::size_t i = 0; i < 4; ++i)
        if ((*header[i] = hexByte(text, 2 * i)) < 0) return false;
    out->fields = text.substr(8, text.size() - 10);
    out->checksumOk = hexByte(text, text.size() - 2) == xorChars(text.substr(0, text.size() - 2));
    return true;
}

bool splitLineReply(const std::string& bytes, ReplyText* out) {
    auto start = bytes.find('\0');
    if (start == std::string::npos || bytes.empty() || bytes.back() != '\x01') return false;
    return splitReply(bytes.substr(start + 1, bytes.size() - start - 2), out);
}
