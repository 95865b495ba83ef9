/*
 * Builds and parses the text frames, line frames and relay messages described in frames.h, working
 * on plain strings. Every builder ends in WithChecksum, which appends Hex2 of the xor of all
 * characters: for "AB", 0x41 ^ 0x42 = 0x03 gives "AB03". Line and relay builders wrap an already
 * checksummed text. splitLineReply strips the line framing and hands the text to splitReply, which
 * reads the header with hexByte and checks the checksum.
 */
#include "support/frames.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

// Two hex digits at position at as 0..255, or -1 when fewer than two characters remain or either
// one is not a hex digit.
int hexByte(const std::string& text, std::size_t at) {
    if (text.size() < at + 2) return -1;
    for (std::size_t i = at; i < at + 2; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return -1;
    return static_cast<int>(std::strtol(text.substr(at, 2).c_str(), nullptr, 16));
}

} // namespace

std::string Hex2(int v) {
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02X", v & 0xFF);
    return buf;
}

std::string Hex4(int v) {
    char buf[5];
    std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFF);
    return buf;
}

int Checksum(const std::string& text) {
    int x = 0;
    for (unsigned char c : text)
        x ^= c;
    return x;
}

std::string WithChecksum(const std::string& text) {
    return text + Hex2(Checksum(text));
}

std::string commandText(int dest, int src, int tag, int code, const std::string& fields) {
    return WithChecksum(Hex2(dest) + Hex2(src) + Hex2(tag) + Hex2(code) + fields);
}

std::string lineCommand(const std::string& text) {
    return std::string("\xFF\xFF\x00", 3) + text + "\x01";
}

std::string replyText(int dest, int src, int tag, const std::string& status,
                      const std::string& fields) {
    return WithChecksum(Hex2(dest) + Hex2(src) + Hex2(tag) + status + fields);
}

std::string replyTo(const std::string& command, const std::string& status,
                    const std::string& fields) {
    // Swaps the command's first two fields and keeps its tag. For command "0102..", the reply
    // starts "0201". The command's code, at digits 6 and 7, is replaced by the status.
    return WithChecksum(command.substr(2, 2) + command.substr(0, 2) + command.substr(4, 2) +
                        status + fields);
}

std::string LineReply(const std::string& textWithChecksum) {
    return std::string("\xFF\x00", 2) + textWithChecksum + "\x01";
}

std::string Reply(const std::string& command, const std::string& status,
                  const std::string& fields) {
    return LineReply(replyTo(command, status, fields));
}

std::string relayData(const std::string& payload) {
    return "b" + Hex4(static_cast<int>(payload.size())) + payload;
}

std::string relayError(int code) {
    return "c0004" + Hex4(code);
}

std::string relayDataOf(const std::string& lineFrame) {
    // When the frame has no 00, find gives npos and npos + 1 wraps to 0, so the whole frame
    // becomes the payload.
    std::string payload = lineFrame.substr(lineFrame.find('\0') + 1);
    if (!payload.empty() && payload.back() == '\x01') payload.pop_back();
    return relayData(payload);
}

bool splitReply(const std::string& text, ReplyText* out) {
    *out = ReplyText{};
    // Eight header digits plus two checksum digits make ten characters at least. For a
    // 12-character text, fields are characters 8 and 9 and the checksum is 10 and 11.
    if (text.size() < 10) return false;
    int* header[4] = {&out->dest, &out->src, &out->tag, &out->status};
    for (std::size_t i = 0; i < 4; ++i)
        if ((*header[i] = hexByte(text, 2 * i)) < 0) return false;
    out->fields = text.substr(8, text.size() - 10);
    // A bad checksum still returns true, so callers must read checksumOk.
    out->checksumOk = hexByte(text, text.size() - 2) == Checksum(text.substr(0, text.size() - 2));
    return true;
}

bool splitLineReply(const std::string& bytes, ReplyText* out) {
    auto start = bytes.find('\0');
    if (start == std::string::npos || bytes.empty() || bytes.back() != '\x01') return false;
    // Keeps the characters after the first 00 and drops the final 01.
    return splitReply(bytes.substr(start + 1, bytes.size() - start - 2), out);
}
