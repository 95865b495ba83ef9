/*
 * Runs a hostile instrument or relay on a thread of its own, so a test can drive the link against
 * it. The constructor opens a raw pseudo-terminal or a loopback listener, plus a stop pipe, and
 * only then starts run(). run() serves the pty master once, or each accepted relay connection in
 * turn. serve() polls the descriptor and the stop pipe and passes the bytes to take(), which cuts
 * out each command. take() records the command's code in codes_ under mutex_, where the test
 * thread reads them, and then calls answer(). The destructor writes to the stop pipe, which wakes
 * every poll, and joins the thread.
 */
#include "support/hostile_peer.h"

#include "support/fd_helpers.h"
#include "support/frames.h"
#include "support/temp_prefix.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <random>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The code of a command: a text frame's 4th hex2 field, a binary frame's second byte.
int CodeOf(const std::string& frame) {
    // The frame counts as text when its first 8 characters are hex digits. Its code is then digits
    // 6 and 7, so "0102030C.." gives 0x0C. Otherwise the code is the second byte.
    bool text = frame.size() >= 10;
    for (std::size_t i = 0; text && i < 8; ++i)
        text = std::isxdigit(static_cast<unsigned char>(frame[i])) != 0;
    if (text) return static_cast<int>(std::strtol(frame.substr(6, 2).c_str(), nullptr, 16));
    return frame.size() >= 2 ? static_cast<unsigned char>(frame[1]) : -1;
}

// Checks only the first two characters, which is looser than CodeOf.
bool IsTextFrame(const std::string& frame) {
    return frame.size() >= 10 && std::isxdigit(static_cast<unsigned char>(frame[0])) &&
           std::isxdigit(static_cast<unsigned char>(frame[1]));
}

} // namespace

HostilePeer::HostilePeer(Hostility how, std::string fields)
    : how_(how), fields_(std::move(fields)) {
    // On any failure ok_ stays false and no thread starts, so the destructor only closes what was
    // opened.
    if (pipe2(stop_, O_CLOEXEC) != 0) return;
    if (how_ == Hostility::TricklingRelay) {
        int port = 0;
        listen_ = ListenOnLoopback(4, &port);
        if (listen_ < 0) return;
        where_ = std::to_string(port);
    } else {
        char name[256];
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
        termios tio;
        tcgetattr(slave_, &tio);
        // Raw mode keeps the terminal's line discipline from changing the 00, 01 and FF bytes.
        cfmakeraw(&tio);
        tcsetattr(slave_, TCSANOW, &tio);
        // The master is non-blocking, so serve() and sendPaced() must handle EAGAIN.
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        where_ = name;
    }
    ok_ = true;
    thread_ = std::thread([this] { run(); });
}

HostilePeer::~HostilePeer() {
    if (thread_.joinable()) {
        // The stop byte is never read, so stop_[0] stays readable for every later poll in any
        // loop.
        [[maybe_unused]] ssize_t n = write(stop_[1], "x", 1);
        thread_.join();
    }
    for (int fd : {master_, slave_, listen_, stop_[0], stop_[1]})
        if (fd >= 0) close(fd);
}

std::vector<int> HostilePeer::codes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return codes_;
}

bool HostilePeer::waitCommands(std::size_t n, double boundSeconds) const {
    return WaitFor([&] { return codes().size() >= n; }, boundSeconds);
}

bool HostilePeer::waitCode(int code, double boundSeconds) const {
    return WaitFor(
        [&] {
            for (int c : codes())
                if (c == code) return true;
            return false;
        },
        boundSeconds);
}

// The relay takes one connection after another (the link renews a lost one).
void HostilePeer::run() {
    if (how_ != Hostility::TricklingRelay) return serve(master_);
    for (;;) {
        pollfd p[2] = {{listen_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (poll(p, 2, -1) <= 0 || p[1].revents) return;
        int client = accept(listen_, nullptr, nullptr);
        if (client < 0) continue;
        // Drops a partial message left by the previous connection.
        in_.clear();
        serve(client);
        close(client);
    }
}

// Reads commands until stopped or closed; a noisy line sends a byte whenever it is due.
void HostilePeer::serve(int fd) {
    std::mt19937 random(7);
    for (;;) {
        // Seed 7 repeats the same delays on every run. random() % 281 + 20 gives 20..300 ms. Until
        // a command makes the line noisy, poll waits without a timeout.
        int wait = noisy_ ? static_cast<int>(20 + random() % 281) : -1;
        pollfd p[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        int ready = poll(p, 2, wait);
        if (ready < 0 || p[1].revents) return;
        if (ready == 0) {
            noise(fd);
            continue;
        }
        char buf[2048];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            return;
        }
        if (!take(fd, buf, static_cast<std::size_t>(n))) return;
    }
}

// Collects bytes up to each command's end: a relay message, or the 01 of a line frame.
bool HostilePeer::take(int fd, const char* data, std::size_t n) {
    in_.append(data, n);
    for (;;) {
        std::string frame;
        if (how_ == Hostility::TricklingRelay) {
            if (in_.size() < 5) return true;
            // A relay header is a type character and four hex digits of length. For "b000A", the
            // frame is the next 10 bytes.
            std::size_t len = std::strtoul(in_.substr(1, 4).c_str(), nullptr, 16);
            if (in_.size() < 5 + len) return true;
            frame = in_.substr(5, len);
            in_.erase(0, 5 + len);
        } else {
            std::size_t end = in_.find('\x01');
            if (end == std::string::npos) return true;
            // The last 00 before the 01 starts the frame, so preamble bytes and noise before it
            // are skipped. A 01 with no 00 before it yields an empty frame, which is dropped
            // without being recorded.
            std::size_t start = in_.rfind('\0', end);
            frame = start == std::string::npos ? "" : in_.substr(start + 1, end - start - 1);
            in_.erase(0, end + 1);
            if (frame.empty()) continue;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            codes_.push_back(CodeOf(frame));
        }
        answer(fd, frame);
        // An empty send only checks the stop pipe. False ends serve(), and run() closes the
        // connection.
        if (how_ == Hostility::TricklingRelay && !sendPaced(fd, "")) return false;
    }
}

void HostilePeer::answer(int fd, const std::string& frame) {
    if (how_ == Hostility::SlowNoise) {
        // SlowNoise never replies: from here on, serve() writes noise whenever its poll times out.
        noisy_ = true;
        return;
    }
    if (how_ == Hostility::TricklingRelay) {
        if (!sendPaced(fd, "bFFFF")) return;
        // Each 256-byte chunk follows a 0.4 s pause. That makes 256 chunks over about 100 s unless
        // the peer is stopped.
        for (int sent = 0; sent < 0xFFFF && pause(0.4); sent += 256)
            if (!sendPaced(fd, std::string(256, 'x'))) return;
        return;
    }
    std::string reply;
    // The frame is non-empty here, so frame[0] exists.
    if (!IsTextFrame(frame))
        reply = std::string("\x00", 1) + frame[0] + "\x82\x01"; // the binary acknowledgement
    else if (CodeOf(frame) == 0x0C)
        reply = "OK"; // the upgrade loader's answer
    else
        reply = LineReply(replyTo(frame, "00", fields_));
    sendPaced(fd, std::string(kPreambleBytes, '\xFF') + reply);
}

// One byte of noise: never 00, 01 or a hex digit.
void HostilePeer::noise(int fd) {
    [[maybe_unused]] ssize_t n = write(fd, "~", 1);
}

// Writes all bytes (bounded: 5 s without room ends it); false when the peer is gone or the
// peer is being stopped.
bool HostilePeer::sendPaced(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a closed socket into an error instead of SIGPIPE. On the
        // pseudo-terminal, send fails with ENOTSOCK and write is used.
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == ENOTSOCK) n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        pollfd p[2] = {{fd, POLLOUT, 0}, {stop_[0], POLLIN, 0}};
        if (poll(p, 2, 5000) <= 0 || p[1].revents) return false;
    }
    // Even after every byte went out, a pending stop makes the result false.
    pollfd p{stop_[0], POLLIN, 0};
    return poll(&p, 1, 0) == 0;
}

// Sleeps unless stopped; false when stopped.
bool HostilePeer::pause(double seconds) {
    pollfd p{stop_[0], POLLIN, 0};
    // Acts as a sleep that the stop byte cuts short. 0.4 s becomes a 400 ms poll.
    return poll(&p, 1, static_cast<int>(seconds * 1000)) == 0;
}
