#pragma once
// The simulator's own text-frame codec, written from the wire format (header-only so
// that its tests can use it without the simulator's other parts).
//
// Command on the line:  FF FF 00 <dest hex2><src hex2><tag hex2><code hex2><fields><xor hex2> 01
// Reply on the line:    00 <dest hex2><src hex2><tag hex2><status hex2><fields><xor hex2> 01
// The xor covers every character from the destination to the last field, as sent.
// Hex digits are accepted in either case and sent in upper case.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace sim {

// A text longer than this is not a frame of any known command: it is thrown away.
inline constexpr std::size_t kMaxFrameText = 2100;

inline int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// All of text must be hex digits (1 to 16 of them).
inline bool parseHex(std::string_view text, uint64_t* value) {
    if (text.empty() || text.size() > 16) return false;
    uint64_t v = 0;
    for (char c : text) {
        int d = hexDigitValue(c);
        if (d < 0) return false;
        v = (v << 4) | static_cast<uint64_t>(d);
    }
    *value = v;
    return true;
}

inline std::string toHex(uint64_t value, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
        value >>= 4;
    }
    return out;
}

inline uint8_t xorOf(std::string_view text) {
    uint8_t x = 0;
    for (char c : text)
        x ^= static_cast<uint8_t>(c);
    return x;
}

inline uint32_t floatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

inline float floatFromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

struct Request {
    int dest = -1; // -1 where the header did not decode
    int src = -1;
    int tag = -1;
    int code = -1;
    std::string fields; // characters between the command code and the checksum
};

enum class Parse { Ok, Malformed, BadChecksum };

// text: the characters between a command's 00 and 01 bytes.
inline Parse parseRequest(std::string_view text, Request* req) {
    *req = Request{};
    if (text.size() < 10) return Parse::Malformed;
    int* header[4] = {&req->dest, &req->src, &req->tag, &req->code};
    for (int i = 0; i < 4; ++i) {
        uint64_t v;
        if (!parseHex(text.substr(static_cast<std::size_t>(2 * i), 2), &v)) return Parse::Malformed;
        *header[i] = static_cast<int>(v);
    }
    std::string_view body = text.substr(0, text.size() - 2);
    req->fields = std::string(body.substr(8));
    uint64_t sum;
    if (!parseHex(text.substr(text.size() - 2), &sum)) return Parse::Malformed;
    return sum == xorOf(body) ? Parse::Ok : Parse::BadChecksum;
}

// The reply text (without 00 and 01) to req; fields are left out unless status is 0.
inline std::string buildReply(const Request& req, int status, std::string_view fields) {
    std::string text =
        toHex(static_cast<uint64_t>(req.src), 2) + toHex(static_cast<uint64_t>(req.dest), 2) +
        toHex(static_cast<uint64_t>(req.tag), 2) + toHex(static_cast<uint64_t>(status), 2);
    if (status == 0) text += fields;
    text += toHex(xorOf(text), 2);
    return text;
}

// The bytes of a reply on the serial line.
inline std::string lineFrame(std::string_view text) {
    std::string bytes(1, '\0');
    bytes += text;
    bytes += '\x01';
    return bytes;
}

// Cuts the texts between 00 and 01 out of a byte stream. Bytes outside a text (the FF
// preamble, the echo test) are skipped; a 00 inside a text starts it again; a text that
// grows beyond kMaxFrameText is dropped.
class FrameReader {
  public:
    // True when byte completed a text, which is then in text().
    bool push(uint8_t byte) {
        if (byte == 0x00) {
            inText_ = true;
            text_.clear();
            return false;
        }
        if (!inText_) return false;
        if (byte == 0x01) {
            inText_ = false;
            return true;
        }
        if (text_.size() >= kMaxFrameText) {
            inText_ = false;
            text_.clear();
            return false;
        }
        text_.push_back(static_cast<char>(byte));
        return false;
    }
    const std::string& text() const { return text_; }

  private:
    bool inText_ = false;
    std::string text_;
};

} // namespace sim
