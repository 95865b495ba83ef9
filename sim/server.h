#pragma once
// The simulator's transports: a pseudo-terminal that behaves like the instruments' serial
// line, and an Orlix TCP relay server on 127.0.0.1. One thread, one poll loop.

#include "codec.h"
#include "engine.h"
#include "modem.h"

#include <csignal>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct ServerConfig {
    std::string ptyPath; // empty: no pseudo-terminal
    bool echo = false;   // send every received byte back, like a two-wire bus
    bool tcp = false;
    int tcpPort = 0;             // 0: any free port
    double reportInterval = 1.0; // seconds between module reports; 0: none
    int delayMs = 0;             // before each reply
    long baud = 0;               // pseudo-terminal paced at this rate, 10 bits a byte; 0: not
    // A modem in front of the network on the pseudo-terminal; none: frames go straight to it.
    std::optional<ModemConfig> modem;
};

class Server {
  public:
    Server(Engine& engine, Network& network, ServerConfig config)
        : engine_(engine), network_(network), config_(std::move(config)) {}
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool start(std::string* error);
    int tcpPort() const { return boundPort_; }
    // Serves until *stop is set by a signal; waitMask is the mask to wait with (it lets
    // the stopping signals through while everything else runs with them blocked).
    void run(const volatile std::sig_atomic_t* stop, const sigset_t* waitMask);

  private:
    struct Pending {
        double due;
        std::string bytes;
        double start = -1; // paced line: when its first byte went on the wire
        std::size_t sent = 0;
    };
    struct Peer {
        int fd = -1;
        bool pty = false;
        FrameReader frames;     // pseudo-terminal: texts between 00 and 01
        std::string in;         // relay: bytes of the message being received
        std::size_t length = 0; // relay: payload length of that message
        std::size_t skip = 0;   // relay: bytes of a refused message still to skip
        std::deque<Pending> out;
        std::size_t outBytes = 0;
        bool closed = false;
    };

    bool openPty(std::string* error);
    bool listenTcp(std::string* error);
    void acceptClient();
    void readPeer(Peer& peer);
    void takeLineBytes(Peer& peer, const char* data, std::size_t n);
    void passToNetwork(Peer& peer, std::string_view bytes, double now);
    void routeModem(Peer& peer, Modem::Output& out, double now);
    void tickModem(double now);
    void takeRelayBytes(Peer& peer, const char* data, std::size_t n);
    void refuseRelay(Peer& peer, double now);
    void queue(Peer& peer, double due, std::string bytes);
    void writePeer(Peer& peer, double now);
    bool paced(const Peer& peer) const { return peer.pty && byteTime_ > 0; }
    std::size_t pacedRoom(Peer& peer, double now);
    double pacedWake(const Peer& peer) const;
    double lineArrival(std::size_t n, double now);
    ssize_t writeBytes(Peer& peer, const std::string& bytes, std::size_t n);
    double nextWake(double now) const;
    void runReports(double now);

    Engine& engine_;
    Network& network_;
    ServerConfig config_;
    int listenFd_ = -1;
    int boundPort_ = 0;
    int slaveFd_ = -1; // kept open so the master never reads EIO between users
    std::string slaveName_;
    bool linkMade_ = false;
    std::vector<std::unique_ptr<Peer>> peers_;
    std::unique_ptr<Modem> modem_; // between the pseudo-terminal and the network, if any
    double nextReport_ = 0;
    double byteTime_ = 0; // seconds a byte takes on the paced line
    double wireFree_ = 0; // when the paced line is next free
};

double monotonicSeconds();

} // namespace sim
