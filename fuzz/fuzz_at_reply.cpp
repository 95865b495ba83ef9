// A modem's reply text as the AT layer reads it: the input (after byte 0) is the reply
// buffer, ended by a zero byte, in a block of exactly that size so that a read past it is
// caught. Byte 0 gives the length of the echoed command (low 6 bits) and whether echo is
// on (bit 7). Every pointer the reader hands back stays inside the reply, a copied line
// within its limit, a value within three digits.
#include "orlix/modem/at_reply.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void CheckInside(const char* p, const char* reply, size_t length) {
    if (p < reply || p > reply + length) std::abort();
}

void CheckLine(const char* text) {
    constexpr int kMax = 12;
    auto out = std::make_unique<char[]>(kMax + 1);
    const int n = at_reply::CopyLine(text, kMax, out.get());
    if (n < 0 || n > kMax || out[n] != '\0') std::abort();
    int value = 0;
    if (at_reply::ParseValue(text, &value) && (value < -99 || value > 999)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t length = size - 1;
    auto reply = std::make_unique<char[]>(length + 1);
    std::memcpy(reply.get(), data + 1, length);
    reply[length] = '\0';
    const size_t text = std::strlen(reply.get());             // the reply as the C string it is
    at_reply::FindEnd(reply.get(), static_cast<int>(length)); // zero bytes and all
    at_reply::HasOk(reply.get());
    const int command = data[0] & 0x3F;
    const char* after = at_reply::AfterEcho(reply.get(), command, (data[0] & 0x80) != 0);
    CheckInside(after, reply.get(), text);
    const char* line = at_reply::SkipLineEnds(after);
    CheckInside(line, reply.get(), text);
    CheckLine(line);
    return 0;
}
