#pragma once
// A serial line inside the test process: the link runs on it with no pseudo-terminal and no
// thread. It records every write the link makes and, when a command's end byte 01 has been
// written, puts the script's answer to the command text on the line for the link to read.
// With echo on, every byte written also comes back first, like a two-wire bus.
//
//   ScriptedLine line;                                  // the link is open on it
//   line.answer([](const std::string& text) { return replyBytes; });
//   int result = Orlix_PrzedstawSie(5, &type);
//   line.writes   // each write call's bytes, in order
//
// Header only: test programs that do not link the Orlix library include none of it.
#include "orlix/link/backend.h"
#include "orlix/link/transport.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

class ScriptedLine {
  public:
    using Script = std::function<std::string(const std::string& commandText)>;

    explicit ScriptedLine(bool echo = false) : echo_(echo) {
        current() = this;
        openResult_ = Orlix_OtworzLaczeTestowe(&kBackend);
    }
    ~ScriptedLine() {
        Orlix_ZamZlacze();
        current() = nullptr;
    }
    ScriptedLine(const ScriptedLine&) = delete;
    ScriptedLine& operator=(const ScriptedLine&) = delete;

    int openResult() const { return openResult_; }
    // Answers each command text with these bytes on the line ("" is no answer).
    void answer(Script script) { script_ = std::move(script); }
    // Puts bytes on the line now.
    void deliver(const std::string& bytes) { input_ += bytes; }
    void clearRecord() {
        writes.clear();
        wire.clear();
        texts.clear();
    }

    std::vector<std::string> writes; // the bytes of each write call (ComWrt or ComWrtByte)
    std::string wire;                // every byte written
    std::vector<std::string> texts;  // each command text (between 00 and 01), in order

  private:
    static ScriptedLine*& current() {
        static ScriptedLine* line = nullptr;
        return line;
    }
    static ScriptedLine& Line() { return *current(); }

    void take(const char* bytes, int count) {
        writes.emplace_back(bytes, static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            char byte = bytes[i];
            wire += byte;
            if (echo_) input_ += byte;
            if (byte == '\x01') commandEnded();
        }
    }
    void commandEnded() {
        std::size_t start = wire.rfind('\0', wire.size() - 1);
        if (start == std::string::npos) return;
        texts.push_back(wire.substr(start + 1, wire.size() - start - 2));
        if (script_) input_ += script_(texts.back());
    }
    // Takes up to count bytes off the line; fewer than asked is the line's time-out.
    int give(char* buffer, int count) {
        int n = std::min(count, static_cast<int>(input_.size()));
        std::memcpy(buffer, input_.data(), static_cast<std::size_t>(n));
        input_.erase(0, static_cast<std::size_t>(n));
        Orlix_BladLacza = n < count ? ORLIX_ERR_TIMEOUT : ORLIX_ERR_NONE;
        return n;
    }

    static int Open() {
        Orlix_JestEcho = Line().echo_ ? 1 : 0;
        return 0;
    }
    static int Nothing() { return 0; }
    static int SetTime(double) { return 0; }
    static int FlushOut() {
        Orlix_BladLacza = ORLIX_ERR_NONE;
        return 0;
    }
    static int FlushIn() {
        Line().input_.clear();
        Orlix_BladLacza = ORLIX_ERR_NONE;
        return 0;
    }
    static int Write(const char* buffer, int count) {
        Line().take(buffer, count);
        Orlix_BladLacza = ORLIX_ERR_NONE;
        return count;
    }
    static int WriteByte(int byte) {
        char b = static_cast<char>(byte & 0xFF);
        return Write(&b, 1);
    }
    static int Read(char* buffer, int count) {
        std::memset(buffer, 0, static_cast<std::size_t>(count) + 1);
        return Line().give(buffer, count);
    }
    static int ReadByte() {
        char b = 0;
        if (Line().give(&b, 1) != 1) return ORLIX_ERR_TIMEOUT;
        return static_cast<signed char>(b);
    }
    static int ReadTerm(char* buffer, int count, int terminator) {
        std::string& in = Line().input_;
        std::size_t end = in.find(static_cast<char>(terminator));
        if (end == std::string::npos || end >= static_cast<std::size_t>(count))
            return Line().give(buffer, count);
        int n = Line().give(buffer, static_cast<int>(end));
        in.erase(0, 1); // the terminator is consumed, not stored
        return n;
    }
    static int InQLen() { return static_cast<int>(Line().input_.size()); }

    static constexpr OrlixLinkBackend kBackend = {Open,   Nothing,   SetTime, FlushOut, FlushIn,
                                                  Write,  WriteByte, Read,    ReadByte, ReadTerm,
                                                  InQLen, Nothing,   true};

    bool echo_;
    int openResult_ = -1;
    Script script_;
    std::string input_; // bytes on the line for the link to read
};
