#include "server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

namespace sim {

namespace {

constexpr std::size_t kMaxClients = 16;
constexpr std::size_t kMaxOutBytes = 64 * 1024; // per peer; beyond it replies are lost
constexpr std::size_t kMaxRelayPayload = 1018;
constexpr std::size_t kRelayHeader = 5;
constexpr double kLineHoldSeconds = 1.0;
constexpr double kPaceStepSeconds = 0.005; // a paced line hands out its bytes this often

void setNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

std::string relayMessage(char type, const std::string& payload) {
    return std::string(1, type) + toHex(payload.size(), 4) + payload;
}

} // namespace

double monotonicSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

Server::~Server() {
    for (auto& p : peers_)
        if (!p->pty) close(p->fd);
    for (auto& p : peers_)
        if (p->pty) close(p->fd);
    if (slaveFd_ >= 0) close(slaveFd_);
    if (listenFd_ >= 0) close(listenFd_);
    if (linkMade_) {
        // Remove the link only while it is still ours.
        char target[PATH_MAX];
        ssize_t n = readlink(config_.ptyPath.c_str(), target, sizeof target - 1);
        if (n >= 0 && slaveName_ == std::string(target, static_cast<std::size_t>(n)))
            unlink(config_.ptyPath.c_str());
    }
}

bool Server::start(std::string* error) {
    if (!config_.ptyPath.empty() && !openPty(error)) return false;
    if (config_.tcp && !listenTcp(error)) return false;
    nextReport_ = monotonicSeconds() + config_.reportInterval;
    if (config_.modem && !config_.ptyPath.empty())
        modem_ = std::make_unique<Modem>(
            *config_.modem, [this](const std::string& line) { engine_.logText(line); });
    byteTime_ = config_.baud > 0 ? 10.0 / static_cast<double>(config_.baud) : 0;
    // A paced line hands out its bytes at timed wakes: without the kernel's default 50 us
    // of timer slack the last bytes of a reply leave when the wire has carried them.
    if (byteTime_ > 0) prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    return true;
}

bool Server::openPty(std::string* error) {
    int master = -1, slave = -1;
    char name[PATH_MAX];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        *error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, B38400);
    cfsetospeed(&tio, B38400);
    tcsetattr(slave, TCSANOW, &tio);
    setNonBlocking(master);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    slaveFd_ = slave;
    slaveName_ = name;
    auto peer = std::make_unique<Peer>();
    peer->fd = master;
    peer->pty = true;
    peers_.push_back(std::move(peer));

    // Replace an earlier symlink, but never a file that is something else.
    struct stat st {};
    if (lstat(config_.ptyPath.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            *error = config_.ptyPath + " exists and is not a symbolic link";
            return false;
        }
        unlink(config_.ptyPath.c_str());
    }
    if (symlink(name, config_.ptyPath.c_str()) != 0) {
        *error = "cannot link " + config_.ptyPath + ": " + std::strerror(errno);
        return false;
    }
    linkMade_ = true;
    return true;
}

bool Server::listenTcp(std::string* error) {
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd_ < 0) {
        *error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    int one = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(config_.tcpPort));
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listenFd_, 8) != 0) {
        *error = "cannot listen on 127.0.0.1:" + std::to_string(config_.tcpPort) + ": " +
                 std::strerror(errno);
        return false;
    }
    socklen_t len = sizeof addr;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    boundPort_ = ntohs(addr.sin_port);
    return true;
}

void Server::acceptClient() {
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    std::size_t clients = static_cast<std::size_t>(
        std::count_if(peers_.begin(), peers_.end(), [](const auto& p) { return !p->pty; }));
    if (clients >= kMaxClients) {
        close(fd);
        return;
    }
    auto peer = std::make_unique<Peer>();
    peer->fd = fd;
    peers_.push_back(std::move(peer));
}

void Server::queue(Peer& peer, double due, std::string bytes) {
    if (peer.outBytes + bytes.size() > kMaxOutBytes) return;
    peer.outBytes += bytes.size();
    peer.out.push_back({due, std::move(bytes)});
}

void Server::readPeer(Peer& peer) {
    char buf[4096];
    ssize_t n = read(peer.fd, buf, sizeof buf);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
        // A relay client went away; the pseudo-terminal's master stays (its slave is ours).
        if (!peer.pty) peer.closed = true;
        return;
    }
    if (peer.pty)
        takeLineBytes(peer, buf, static_cast<std::size_t>(n));
    else
        takeRelayBytes(peer, buf, static_cast<std::size_t>(n));
}

// On a paced line the bytes read now are taken as arriving once they have crossed the
// wire, one after the other with whatever was on it before (one wire, both ways).
double Server::lineArrival(std::size_t n, double now) {
    if (byteTime_ <= 0) return now;
    wireFree_ = std::max(now, wireFree_) + static_cast<double>(n) * byteTime_;
    return wireFree_;
}

void Server::takeLineBytes(Peer& peer, const char* data, std::size_t n) {
    double now = lineArrival(n, monotonicSeconds());
    if (!modem_) return passToNetwork(peer, std::string_view(data, n), now);
    Modem::Output out;
    modem_->receive(std::string_view(data, n), now, &out);
    routeModem(peer, out, now);
}

void Server::passToNetwork(Peer& peer, std::string_view bytes, double now) {
    if (config_.echo) queue(peer, now, std::string(bytes));
    for (char byte : bytes) {
        if (!peer.frames.push(static_cast<uint8_t>(byte))) continue;
        auto reply = engine_.handle(peer.frames.text(), "pty");
        if (reply) queue(peer, now + config_.delayMs / 1000.0, lineFrame(*reply));
    }
}

void Server::routeModem(Peer& peer, Modem::Output& out, double now) {
    if (!out.toHost.empty()) queue(peer, now, std::move(out.toHost));
    if (!out.toNetwork.empty()) passToNetwork(peer, out.toNetwork, now);
}

// The modem's own timers: a dial's answer, the escape's guard time.
void Server::tickModem(double now) {
    if (!modem_ || modem_->nextWake() > now) return;
    for (auto& p : peers_) {
        if (!p->pty) continue;
        Modem::Output out;
        modem_->tick(now, &out);
        routeModem(*p, out, now);
    }
}

// Relay request: "b", the payload length as hex4, the command text with its checksum.
// Anything else (or a payload above 1018 bytes) is refused with "c" and error code 0001.
void Server::takeRelayBytes(Peer& peer, const char* data, std::size_t n) {
    double now = monotonicSeconds();
    std::size_t at = 0;
    while (at < n) {
        if (peer.skip > 0) {
            std::size_t k = std::min(peer.skip, n - at);
            peer.skip -= k;
            at += k;
            continue;
        }
        if (peer.in.size() < kRelayHeader) {
            std::size_t k = std::min(kRelayHeader - peer.in.size(), n - at);
            peer.in.append(data + at, k);
            at += k;
            if (peer.in[0] != 'b') return refuseRelay(peer, now);
            if (peer.in.size() < kRelayHeader) continue;
            uint64_t length = 0;
            if (!parseHex(std::string_view(peer.in).substr(1, 4), &length))
                return refuseRelay(peer, now);
            peer.length = static_cast<std::size_t>(length);
            if (peer.length > kMaxRelayPayload) {
                refuseRelay(peer, now);
                peer.skip = static_cast<std::size_t>(length);
                continue;
            }
        }
        std::size_t k = std::min(kRelayHeader + peer.length - peer.in.size(), n - at);
        peer.in.append(data + at, k);
        at += k;
        if (peer.in.size() < kRelayHeader + peer.length) continue;
        auto reply = engine_.handle(peer.in.substr(kRelayHeader), "tcp");
        peer.in.clear();
        if (reply) queue(peer, now + config_.delayMs / 1000.0, relayMessage('b', *reply));
    }
}

// A message with no readable length leaves no way to find the next one: what came with
// it is dropped.
void Server::refuseRelay(Peer& peer, double now) {
    queue(peer, now, relayMessage('c', "0001"));
    peer.in.clear();
}

ssize_t Server::writeBytes(Peer& peer, const std::string& bytes, std::size_t n) {
    if (peer.pty) return write(peer.fd, bytes.data(), n);
    return send(peer.fd, bytes.data(), n, MSG_NOSIGNAL);
}

// How many bytes of the front reply the paced line has carried by now and not yet
// handed out; its first byte goes on the wire once the wire is free.
std::size_t Server::pacedRoom(Peer& peer, double now) {
    Pending& front = peer.out.front();
    if (front.start < 0) {
        front.start = std::max(front.due, wireFree_);
        wireFree_ = front.start + static_cast<double>(front.bytes.size()) * byteTime_;
    }
    double carried = std::floor((now - front.start) / byteTime_ + 1e-9);
    if (carried <= static_cast<double>(front.sent)) return 0;
    double room = carried - static_cast<double>(front.sent);
    return std::min(front.bytes.size(), static_cast<std::size_t>(room));
}

void Server::writePeer(Peer& peer, double now) {
    while (!peer.out.empty() && peer.out.front().due <= now) {
        std::string& bytes = peer.out.front().bytes;
        std::size_t room = paced(peer) ? pacedRoom(peer, now) : bytes.size();
        if (room == 0) return;
        ssize_t n = writeBytes(peer, bytes, room);
        if (n < 0) {
            // Nobody reads the line: like a real one, it does not keep old bytes for long.
            if (errno == EAGAIN && peer.pty && peer.out.front().due < now - kLineHoldSeconds) {
                peer.outBytes -= bytes.size();
                peer.out.pop_front();
                continue;
            }
            if (errno == EAGAIN || errno == EINTR) return;
            // The line or the client is gone: what was waiting is lost.
            if (!peer.pty) peer.closed = true;
            peer.out.clear();
            peer.outBytes = 0;
            return;
        }
        peer.outBytes -= static_cast<std::size_t>(n);
        peer.out.front().sent += static_cast<std::size_t>(n);
        bytes.erase(0, static_cast<std::size_t>(n));
        if (!bytes.empty()) return;
        peer.out.pop_front();
    }
}

// When the paced line has carried the next few bytes of the reply it is sending.
double Server::pacedWake(const Peer& peer) const {
    const Pending& front = peer.out.front();
    if (front.start < 0) return std::max(front.due, wireFree_);
    double step = std::max(1.0, std::floor(kPaceStepSeconds / byteTime_));
    step = std::min(step, static_cast<double>(front.bytes.size()));
    return front.start + (static_cast<double>(front.sent) + step) * byteTime_;
}

double Server::nextWake(double now) const {
    double wake = now + 3600;
    if (config_.reportInterval > 0) wake = std::min(wake, nextReport_);
    if (modem_) wake = std::min(wake, modem_->nextWake());
    for (const auto& p : peers_) {
        if (p->out.empty()) continue;
        // A reply already due waits for POLLOUT; on the line it is given up after a while.
        double due = p->out.front().due;
        if (paced(*p) && due <= now && pacedWake(*p) > now)
            due = pacedWake(*p);
        else if (due <= now)
            due = p->pty ? due + kLineHoldSeconds : wake;
        wake = std::min(wake, due);
    }
    return wake;
}

void Server::runReports(double now) {
    if (config_.reportInterval <= 0) return;
    while (nextReport_ <= now) {
        network_.report();
        nextReport_ += config_.reportInterval;
        // After a long stall (a stopped process) catch up once instead of in a burst.
        if (now - nextReport_ > config_.reportInterval) nextReport_ = now + config_.reportInterval;
    }
}

void Server::run(const volatile std::sig_atomic_t* stop, const sigset_t* waitMask) {
    std::vector<pollfd> fds;
    while (!*stop) {
        double now = monotonicSeconds();
        runReports(now);
        tickModem(now);
        for (auto& p : peers_)
            writePeer(*p, now);
        std::erase_if(peers_, [](const auto& p) {
            if (p->closed) close(p->fd);
            return p->closed;
        });

        fds.clear();
        if (listenFd_ >= 0) fds.push_back({listenFd_, POLLIN, 0});
        for (auto& p : peers_) {
            short events = POLLIN;
            bool due = !p->out.empty() && p->out.front().due <= now;
            if (due && (!paced(*p) || pacedWake(*p) <= now)) events |= POLLOUT;
            fds.push_back({p->fd, events, 0});
        }
        double wait = std::max(0.0, nextWake(now) - now);
        timespec ts{};
        ts.tv_sec = static_cast<time_t>(wait);
        ts.tv_nsec = static_cast<long>((wait - std::floor(wait)) * 1e9);
        int ready = ppoll(fds.data(), fds.size(), &ts, waitMask);
        if (ready <= 0) continue;

        std::size_t i = 0;
        if (listenFd_ >= 0 && (fds[i++].revents & POLLIN)) acceptClient();
        std::size_t peerCount = fds.size() - i;
        for (std::size_t k = 0; k < peerCount; ++k) {
            Peer& peer = *peers_[k];
            short rev = fds[i + k].revents;
            if (rev & (POLLIN | POLLHUP | POLLERR)) readPeer(peer);
        }
    }
}

} // namespace sim
