#pragma once
// A scripted modem on the far side of a real pseudo-terminal: a thread plays the modem on the
// master side. Each command line sent to it (up to its CR, or an escape sequence of three
// equal punctuation characters) is recorded and answered with the script's bytes, which may come in
// several parts with pauses between. ModemPeer also opens the Orlix link on it as COM1.
//
//   ModemPeer modem;                         // the link is open on COM1
//   modem.script([](const std::string& command) { return Answer{"\r\nOK\r\n"}; });
//   EXPECT_EQ(Orlix_Modem_OdluzSluchawke(1), 0);
//   modem.commands()                         // {"ATH0\r"}
#include "orlix/link/config.h"
#include "orlix/link/transport.h"
#include "support/fd_helpers.h"
#include "support/temp_prefix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// The modem's answer to one command: parts written one after another, each after its pause.
struct Answer {
    struct Part {
        std::string bytes;
        double pauseBefore = 0; // seconds
    };
    Answer() = default;
    Answer(const char* bytes) : parts{{bytes, 0}} {}
    Answer(std::string bytes) : parts{{std::move(bytes), 0}} {}
    Answer(std::vector<Part> p) : parts(std::move(p)) {}
    std::vector<Part> parts; // none: silence
};

// A scripted modem on the master side of a pseudo-terminal; whoever opens slavePath()
// talks to it. A command starts at "AT" (what comes before it on the line is dropped, as
// modems do).
class ScriptedModem {
  public:
    using Script = std::function<Answer(const std::string& command)>;

    ScriptedModem() {
        char name[256];
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) std::abort();
        slavePath_ = name;
        if (pipe(stop_) != 0) std::abort();
        thread_ = std::thread([this] { Run(); });
    }
    ~ScriptedModem() {
        if (write(stop_[1], "x", 1) != 1) std::abort();
        thread_.join();
        for (int fd : {master_, slave_, stop_[0], stop_[1]})
            close(fd);
    }
    ScriptedModem(const ScriptedModem&) = delete;
    ScriptedModem& operator=(const ScriptedModem&) = delete;

    const std::string& slavePath() const { return slavePath_; }
    void script(Script s) {
        std::lock_guard<std::mutex> lock(mutex_);
        script_ = std::move(s);
    }
    // Runs f while no command is being answered (to change a script's state).
    template <typename F> void whileIdle(F f) {
        std::lock_guard<std::mutex> lock(mutex_);
        f();
    }
    // Answers every command with the same bytes.
    void answerAll(Answer a) {
        script([a](const std::string&) { return a; });
    }
    std::vector<std::string> commands() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return commands_;
    }
    std::string lastCommand() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return commands_.empty() ? "" : commands_.back();
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        commands_.clear();
    }
    // Waits (bounded) until n commands have come.
    bool waitForCommands(std::size_t n, double seconds = 5.0) const {
        return WaitFor([&] { return commands().size() >= n; }, seconds);
    }

  private:
    void Run() {
        std::string line;
        ReadUntilStopped(master_, stop_[0], [&](const char* buf, size_t n) {
            for (size_t i = 0; i < n; ++i) {
                line += buf[i];
                if (buf[i] != '\r' && !IsEscape(line)) continue;
                if (!Take(line)) return false;
                line.clear();
            }
            return true;
        });
    }
    // The escape sequence: three equal punctuation characters at the end of the line.
    static bool IsEscape(const std::string& s) {
        std::size_t n = s.size();
        return n >= 3 && std::ispunct(static_cast<unsigned char>(s[n - 1])) &&
               s[n - 1] == s[n - 2] && s[n - 2] == s[n - 3];
    }
    bool Take(std::string line) {
        if (IsEscape(line)) {
            line.erase(0, line.size() - 3);
        } else {
            std::size_t at = std::min(line.find("AT"), line.find("at"));
            if (at == std::string::npos) return true;
            line.erase(0, at);
        }
        Answer answer;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            commands_.push_back(line);
            if (script_) answer = script_(line);
        }
        for (const Answer::Part& part : answer.parts)
            if (!Put(part.bytes, part.pauseBefore)) return false;
        return true;
    }
    // Writes after a pause (cut short when the modem stops); false when stopping.
    bool Put(const std::string& bytes, double pause) {
        pollfd p{stop_[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(pause * 1000)) != 0) return false;
        return write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

    int master_ = -1, slave_ = -1, stop_[2] = {-1, -1};
    std::string slavePath_;
    mutable std::mutex mutex_;
    Script script_;
    std::vector<std::string> commands_;
    std::thread thread_;
};

// The scripted modem with the Orlix link of this process open on it as COM1.
class ModemPeer : public ScriptedModem {
  public:
    ModemPeer() {
        setenv("ORLIX_COM1", slavePath().c_str(), 1);
        TypLacza = ORLIX_LINK_SERIAL;
        NrZlaczaRS = 1;
        CzasOczekiwaniaRS = 0.05;
        openResult_ = Orlix_IniZlacze(0);
    }
    ~ModemPeer() {
        Orlix_ZamZlacze();
        unsetenv("ORLIX_COM1");
    }
    int openResult() const { return openResult_; }

  private:
    TempPrefix machine_;
    int openResult_ = -1;
};

// The answers of a verbose modem (V1).
inline std::string Verbose(const std::string& word) {
    return "\r\n" + word + "\r\n";
}

// A script that keeps a modem's registers, stored numbers and echo: enough of a Hayes modem
// for the dialogs. An empty slot answers ERROR; `rejected` commands (prefixes) too.
struct ScriptedHayes {
    std::map<int, int> registers{{0, 0}, {2, 43}, {7, 50}, {8, 2}, {10, 14}};
    std::string numbers[4];
    std::string product = "SCRIPTED V.34 MODEM";
    bool echo = true;
    std::vector<std::string> rejected;

    Answer operator()(const std::string& line) {
        std::string c = line.substr(0, line.size() - (line.back() == '\r' ? 1 : 0));
        std::string e = echo && line.back() == '\r' ? line : "";
        for (const std::string& r : rejected)
            if (c.rfind(r, 0) == 0) return e + Verbose("ERROR");
        if (c == "ATE0" || c == "ATE1") echo = c == "ATE1";
        if (c == "ATI3") return e + Verbose(product) + Verbose("OK");
        int n = 0, v = 0;
        char tail[64] = {};
        if (std::sscanf(c.c_str(), "ATS%d%63s", &n, tail) == 2 && tail[0] == '?')
            return e + Verbose(Digits3(registers[n])) + Verbose("OK");
        if (std::sscanf(c.c_str(), "ATS%d=%d", &n, &v) == 2) registers[n] = v;
        if (c.size() >= 6 && c.rfind("AT&Z", 0) == 0 && c[4] >= '0' && c[4] <= '3') {
            std::string& slot = numbers[c[4] - '0'];
            if (c[5] == '=') slot = c.substr(6);
            if (c[5] == '?')
                return e + (slot.empty() ? Verbose("ERROR") : Verbose(slot) + Verbose("OK"));
        }
        return e + Verbose("OK");
    }
    static std::string Digits3(int v) {
        char d[8];
        std::snprintf(d, sizeof d, "%03d", v);
        return d;
    }
};
