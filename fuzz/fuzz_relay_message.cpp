// The relay's answer messages ('b' | 4 hex digits of length | payload, or 'c' | 0004 |
// error code): the link runs over the TCP relay against a relay made here, which answers
// the command with the input's bytes (after byte 0) and, once they are used up, with
// empty answers "b0000", so that no wait runs into its time-out. Byte 0 picks the
// command. The platform's TCP client is replaced by these functions at link time.
#include "fuzz/fuzz_commands.h"
#include "orlix/link/config.h"
#include "orlix/link/transport.h"
#include "platform/tcp.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct FakeRelay {
    std::string stream; // what the relay sends, in order
    size_t pos = 0;
    bool asked = false; // a message was sent and its answer is due
    tcpFuncPtr callback = nullptr;
} relay;

bool OpenRelayLink() {
    TypLacza = ORLIX_LINK_TCP;
    TCPIP_TimeOut = 5;
    std::snprintf(NazwaServeraOrlixTCP, sizeof NazwaServeraOrlixTCP, "fuzz");
    return Orlix_IniZlacze(0) == 0;
}

} // namespace

int ConnectToTCPServer(unsigned* handle, unsigned, const char*, tcpFuncPtr callback, void*,
                       unsigned) {
    *handle = 1;
    relay.callback = callback;
    return TCP_NO_ERROR;
}

int DisconnectFromTCPServer(unsigned) {
    return TCP_NO_ERROR;
}

int ClientTCPWrite(unsigned, const void*, unsigned size, unsigned) {
    relay.asked = true;
    return static_cast<int>(size);
}

int ClientTCPRead(unsigned, void* buffer, unsigned size, unsigned) {
    size_t left = relay.stream.size() - relay.pos;
    if (left == 0) return TCP_TIMEOUT;
    size_t n = size < left ? size : left;
    std::memcpy(buffer, relay.stream.data() + relay.pos, n);
    relay.pos += n;
    return static_cast<int>(n);
}

int ProcessTCPEvents(void) {
    return 0;
}

int WaitForTCPEvents(double) {
    if (!relay.asked || !relay.callback) return 0;
    if (relay.pos >= relay.stream.size()) relay.stream += "b0000";
    relay.callback(1, TCP_DATAREADY, 0, nullptr);
    return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool open = OpenRelayLink();
    if (!open || size == 0) return 0;
    relay.stream.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    relay.pos = 0;
    relay.asked = false;
    FuzzRunCommand(data[0]);
    return 0;
}
