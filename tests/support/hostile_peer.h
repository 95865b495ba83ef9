#pragma once
// Peers that answer every command in a hostile way, bounded so that no test can hang on
// them (POSIX, no gtest, no Qt): on a pseudo-terminal, or as an Orlix TCP relay on
// 127.0.0.1, each answering from its own thread until it is destroyed.
//
//   HostilePeer peer(Hostility::SlowNoise);          // a pseudo-terminal
//   ... open the link on peer.where() as a COM port ...
//   peer.waitCommands(1, 5.0);
//
// The hostilities:
//   SlowNoise        once a command came, one byte other than 00 every 20..300 ms, for ever
//   LongPreamble     every command answered at once with kPreambleBytes of FF, then a good
//                    reply: a text frame's (status 00, its fields from `fields`), a binary
//                    frame's acknowledgement, or "OK" for the upgrade loader's start
//   TricklingRelay   every relay message answered with a header announcing 0xFFFF bytes,
//                    then 256 bytes of noise every 0.4 s
#include "support/wire.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

enum class Hostility { SlowNoise, LongPreamble, TricklingRelay };

inline const char* HostilityName(Hostility h) {
    switch (h) {
    case Hostility::SlowNoise:
        return "SlowNoise";
    case Hostility::LongPreamble:
        return "LongPreamble";
    case Hostility::TricklingRelay:
        return "TricklingRelay";
    }
    return "?";
}

class HostilePeer {
  public:
    static constexpr int kPreambleBytes = 5000;

    // TricklingRelay listens on 127.0.0.1; the others open a pseudo-terminal.
    explicit HostilePeer(Hostility how, std::string fields = "");
    ~HostilePeer();
    HostilePeer(const HostilePeer&) = delete;
    HostilePeer& operator=(const HostilePeer&) = delete;

    bool ok() const { return ok_; }
    Wire wire() const { return how_ == Hostility::TricklingRelay ? Wire::Tcp : Wire::Pty; }
    // The pseudo-terminal's path, or the relay's port.
    const std::string& where() const { return where_; }
    // The command code of each command received (a binary frame's code byte), in order.
    std::vector<int> codes() const;
    // True once n commands came; false after boundSeconds.
    bool waitCommands(std::size_t n, double boundSeconds) const;
    // True once a command with this code came; false after boundSeconds.
    bool waitCode(int code, double boundSeconds) const;

  private:
    void run();
    void serve(int fd);
    bool take(int fd, const char* data, std::size_t n);
    void answer(int fd, const std::string& frame);
    void noise(int fd);
    bool sendPaced(int fd, const std::string& bytes);
    bool pause(double seconds);

    Hostility how_;
    std::string fields_;
    bool ok_ = false;
    std::string where_;
    int master_ = -1, slave_ = -1, listen_ = -1;
    int stop_[2] = {-1, -1};
    std::string in_; // bytes of the command under way
    bool noisy_ = false;
    mutable std::mutex mutex_;
    std::vector<int> codes_;
    std::thread thread_;
};
