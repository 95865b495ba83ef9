#pragma once
// The command-table harness of the service and coordinator tests, and the scripted
// instrument under it.
//
// FakeInstrument plays the instrument at the far end of the link: on the master side of a
// pseudo-terminal (the link opens the slave as its COM port), with or without an echo of
// every byte as on a two-wire bus; or as the Orlix TCP relay on a loopback socket; each
// exchange then runs one command on the test's thread while a helper thread reads the
// request and writes the scripted answer. Or the link runs on a scripted line inside the
// process (Wire::Scripted): no pty, no socket, no thread.
//
//   FakeInstrument line(Wire::Pty);
//   int result = line.exchange([](const std::string& text) { return Reply(text, "00", "0100"); },
//                              [&] { return Orlix_PrzedstawSie(5, &type); });
//   line.text   // the command text the link sent, checksum included
//
// A command table is rows of CommandRow: the call, the request it must send, the reply it
// is given, its result and its decoded outputs. RunCommandRow runs one row over one wire;
// WireCaseName (support/wire.h) names a (wire, row) pair for the test's name.

#include "orlix/link/config.h"
#include "orlix/link/frame.h"
#include "orlix/link/transport.h"
#include "support/fd_helpers.h"
#include "support/frames.h"
#include "support/scripted_line.h"
#include "support/temp_prefix.h"
#include "support/wire.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <ostream>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

// The next command draws this tag; the ones after it draw from rand() again.
inline void NextTagIs(int tag) {
    static int next;
    next = tag;
    Orlix_UstawZrodloZnacznikow([] {
        Orlix_UstawZrodloZnacznikow(nullptr);
        return next;
    });
}

class FakeInstrument {
  public:
    using Script = std::function<std::string(const std::string& commandText)>;

    explicit FakeInstrument(Wire wire, bool echoLine = false)
        : wire_(wire == Wire::PtyEcho ? Wire::Pty : wire),
          echo_(echoLine || wire == Wire::PtyEcho) {
        NrIdProg = 0x71;
        if (wire_ == Wire::Scripted)
            error_ = openScripted();
        else
            error_ = wire_ == Wire::Pty ? openPty() : openRelay();
    }
    ~FakeInstrument() {
        scripted_.reset();
        Orlix_ZamZlacze();
        for (int fd : {peer_, master_, slave_, listener_})
            if (fd >= 0) close(fd);
    }
    FakeInstrument(const FakeInstrument&) = delete;
    FakeInstrument& operator=(const FakeInstrument&) = delete;

    const std::string& error() const { return error_; } // empty when the link is open
    int peerFd() const { return wire_ == Wire::Pty ? master_ : peer_; }
    // The bytes the request travels as on this wire, for its command text.
    std::string requestBytes(const std::string& commandText) const {
        return wire_ == Wire::Tcp ? relayData(commandText) : lineCommand(commandText);
    }

    // Runs command while the instrument reads one request and answers script(text) (on the
    // line's form: preamble, 00, text, 01; over the relay only the text travels). An
    // empty answer is no answer. Returns the command's result.
    int exchange(const Script& script, const std::function<int()>& command) {
        if (scripted_) return runScripted(script, command);
        return run(command, [&] {
            if (!readRequest()) return;
            std::string answer = script(text);
            if (!answer.empty()) writeAll(wire_ == Wire::Pty ? answer : relayDataOf(answer));
        });
    }

    // Runs command while the line delivers endless bytes other than 00 (at most cap of
    // them), from the start or once the request is in. Returns the command's result;
    // *written says how many bytes went.
    int exchangeNoise(std::size_t cap, std::size_t* written, bool afterRequest,
                      const std::function<int()>& command) {
        *written = 0;
        return run(command, [&] {
            if (afterRequest && !readRequest()) return;
            std::string noise(256, '\xAA');
            while (!stop_ && *written < cap) {
                pollfd p{master_, POLLOUT, 0};
                if (poll(&p, 1, 20) <= 0) continue;
                ssize_t n = write(master_, noise.data(), noise.size());
                if (n > 0) *written += static_cast<std::size_t>(n);
            }
        });
    }

    // True when the link has sent nothing since the last exchange.
    bool sentNothing() {
        if (scripted_) return scripted_->wire.empty();
        pollfd p{peerFd(), POLLIN, 0};
        return poll(&p, 1, 0) == 0;
    }

    std::string wire; // every byte the link sent in the last exchange
    std::string text; // its command text with checksum (between 00 and 01; the relay payload)
    std::vector<std::string> writes; // Wire::Scripted: each write call of the last exchange

  private:
    int runScripted(const Script& script, const std::function<int()>& command) {
        scripted_->clearRecord();
        scripted_->answer(script);
        int result = command();
        wire = scripted_->wire;
        writes = scripted_->writes;
        text = scripted_->texts.empty() ? "" : scripted_->texts.back();
        scripted_->clearRecord();
        return result;
    }

    std::string openScripted() {
        scripted_ = std::make_unique<ScriptedLine>(echo_);
        if (scripted_->openResult() != 0) return "the scripted line did not open";
        return "";
    }

    int run(const std::function<int()>& command, const std::function<void()>& instrument) {
        wire.clear();
        text.clear();
        stop_ = false;
        std::thread peer(instrument);
        int result = command();
        stop_ = true;
        peer.join();
        return result;
    }

    // Reads what the link sends until the command is complete, or the command has ended
    // (stop_) and nothing more is there, or 5 s have passed.
    bool readRequest() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!complete()) {
            // What the link wrote before the command returned is still read.
            pollfd p{peerFd(), POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) {
                if (stop_ || std::chrono::steady_clock::now() > deadline) return false;
                continue;
            }
            char buf[512];
            ssize_t n = read(peerFd(), buf, sizeof buf);
            if (n <= 0) return false;
            wire.append(buf, static_cast<std::size_t>(n));
            if (echo_) writeAll(std::string(buf, static_cast<std::size_t>(n)));
        }
        return true;
    }

    bool complete() {
        if (wire_ == Wire::Pty) {
            auto start = wire.find('\0');
            if (start == std::string::npos || wire.back() != '\x01') return false;
            text = wire.substr(start + 1, wire.size() - start - 2);
            return true;
        }
        if (wire.size() < 5) return false;
        std::size_t length = std::strtoul(wire.substr(1, 4).c_str(), nullptr, 16);
        if (wire.size() < 5 + length) return false;
        text = wire.substr(5, length);
        return true;
    }

    void writeAll(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            pollfd p{peerFd(), POLLOUT, 0};
            if (poll(&p, 1, 1000) <= 0) return;
            ssize_t n = write(peerFd(), bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno != EAGAIN && errno != EINTR) return;
            if (n > 0) done += static_cast<std::size_t>(n);
        }
    }

    std::string openPty() {
        char name[256];
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return "openpty failed";
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        setenv("ORLIX_COM9", name, 1);
        TypLacza = ORLIX_LINK_SERIAL;
        NrZlaczaRS = 9;
        CzasOczekiwaniaRS = 0.3;
        // The open sends its echo probe: an echo line returns it, otherwise five other bytes
        // come back at once so that the open does not wait out its time-out.
        std::thread opener([this] {
            readRequestBytes(5);
            writeAll(echo_ ? wire : std::string(5, 'x'));
        });
        int result = Orlix_IniZlacze(0);
        opener.join();
        wire.clear();
        if (result != 0) return "Orlix_IniZlacze gave " + std::to_string(result);
        if (!echo_) Orlix_JestEcho = 0;
        return "";
    }

    void readRequestBytes(std::size_t n) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (wire.size() < n && std::chrono::steady_clock::now() < deadline) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char buf[16];
            ssize_t got = read(master_, buf, n - wire.size());
            if (got <= 0) return;
            wire.append(buf, static_cast<std::size_t>(got));
        }
    }

    std::string openRelay() {
        int port = 0;
        listener_ = ListenOnLoopback(1, &port);
        if (listener_ < 0) return "cannot listen on 127.0.0.1";
        TypLacza = ORLIX_LINK_TCP;
        NrPortuTCP = port;
        std::snprintf(NazwaServeraOrlixTCP, sizeof NazwaServeraOrlixTCP, "127.0.0.1");
        TCPIP_TimeOut = 500;
        Orlix_JestEcho = 0; // only a serial open tests for an echo
        int result = Orlix_IniZlacze(0);
        if (result != 0) return "Orlix_IniZlacze gave " + std::to_string(result);
        pollfd p{listener_, POLLIN, 0};
        if (poll(&p, 1, 5000) != 1) return "the link did not connect";
        peer_ = accept(listener_, nullptr, nullptr);
        return peer_ >= 0 ? "" : "accept failed";
    }

    Wire wire_;
    bool echo_;
    std::unique_ptr<ScriptedLine> scripted_;
    TempPrefix prefix_;
    int master_ = -1, slave_ = -1, listener_ = -1, peer_ = -1;
    std::atomic<bool> stop_{false};
    std::string error_;
};

// One row of a command table.
struct CommandRow {
    const char* name;          // in the test's name
    int (*run)();              // the call; it leaves its outputs where check() looks
    int address, code;         // the request goes to this address with this command code
    std::string request;       // the request's fields after the code
    std::string reply;         // the reply's fields after the status
    bool (*check)();           // the decoded outputs are right
    std::string status = "00"; // the reply's status
    int result = 0;            // what the call returns
};

inline bool NoOutput() {
    return true;
}

// The request's tag in every row.
constexpr int kRowTag = 0x5A;

// Runs the row over the wire: the link sends exactly the row's request, is given the
// row's reply, returns the row's result and decodes the row's outputs.
inline void RunCommandRow(Wire wire, const CommandRow& row) {
    FakeInstrument line(wire);
    ASSERT_EQ(line.error(), "");
    NextTagIs(kRowTag);
    int result = line.exchange(
        [&](const std::string& cmd) { return Reply(cmd, row.status, row.reply); }, row.run);
    EXPECT_EQ(result, row.result);
    const std::string text = commandText(row.address, NrIdProg, kRowTag, row.code, row.request);
    EXPECT_EQ(line.text, text);
    EXPECT_EQ(line.wire, line.requestBytes(text));
    EXPECT_TRUE(row.check());
}

// Every wire a table runs over.
inline auto AllWires() {
    return ::testing::Values(Wire::Pty, Wire::PtyEcho, Wire::Tcp, Wire::Scripted);
}

inline void PrintTo(const CommandRow& row, std::ostream* os) {
    *os << row.name;
}
