// The AT exchange. The command and reply bytes travel through the link's byte operations;
// the time-out, the queues and the waits act on the serial port given.
#include "orlix/modem/at_exchange.h"

#include "orlix/link/transport.h"
#include "orlix/modem/modem.h"
#include "platform/rs232.h"
#include "platform/utility.h"

#include <cstdio>
#include <cstring>

namespace at {

namespace {

// A numeric result is digits and CR; a value line in the same form is followed by LF at
// once. Digits and CR at the end of what came wait this long for that LF.
constexpr double kNumericGrace = 0.05;

// Stores the port's error for the call just made; true when there was one.
bool PortFailed() {
    Orlix_BladLacza = ReturnRS232Err();
    return Orlix_BladLacza != ORLIX_ERR_NONE;
}

// Waits for the output queue to drain, sleeping between the looks at it, so the wait costs no
// processor time.
void Drain(int port) {
    while (GetOutQLen(port) > 0)
        ComWaitOutQEmpty(port, 1.0);
}

// Waits for more of the reply: the bytes waiting, 0 when the wait ran out.
int WaitForMore(int port, at_reply::End end, double deadline) {
    double left = deadline - Timer();
    if (end == at_reply::kNumeric && left > kNumericGrace) left = kNumericGrace;
    return ComWaitInQ(port, left > 0 ? left : 0);
}

double PortTimeout(int port) {
    double seconds = 0;
    GetComTime(port, &seconds);
    return seconds;
}

} // namespace

bool ValidPort(int port) {
    return port >= 1 && port <= 4;
}

double Timeout(bool slow) {
    return slow ? 10 * Orlix_Modem_CzasOczekiwania : Orlix_Modem_CzasOczekiwania;
}

int Prepare(int port, double seconds) {
    if (seconds >= 0) {
        SetComTime(port, seconds);
        if (PortFailed()) return ORLIX_SEND_ERROR;
    }
    FlushOutQ(port);
    if (PortFailed()) return ORLIX_SEND_ERROR;
    FlushInQ(port);
    if (PortFailed()) return ORLIX_SEND_ERROR;
    return ORLIX_OK;
}

namespace {

// Writes the command and CR (or the command alone), and waits for the output queue to drain
// when drain is set; *sentLength gets the number of bytes written.
int Send(int port, const char* command, const Options& options, int* sentLength) {
    char text[kCommandMax];
    int length = std::snprintf(text, sizeof text, options.addCr ? "%s\r" : "%s", command);
    if (length < 0 || length >= static_cast<int>(sizeof text)) return ORLIX_BAD_ARGUMENT;
    *sentLength = length;
    if (Orlix_ComWrt(text, length) != length || Orlix_BladLacza != ORLIX_ERR_NONE)
        return ORLIX_SEND_ERROR;
    if (options.drain) Drain(port);
    return ORLIX_OK;
}

// A modem may have been left with its command echo on or off by another program (or an
// earlier run): its reply to an AT command shows which. The reply begins with the command
// itself when it echoes and with the CR of its answer when it does not. "ATE0" and "ATE1"
// are echoed as the modem was before them, and the escape sequence is never echoed, so their
// replies tell nothing of what follows.
void LearnEcho(const char* command, int sentLength, const Reply& reply) {
    if (std::strncmp(command, "AT", 2) != 0 || command[2] == 'E' || command[2] == 'e') return;
    if (reply.length >= sentLength && std::memcmp(reply.text, command, sentLength - 1) == 0)
        Orlix_Modem_JestEcho = 1;
    else if (reply.length > 0 && (reply.text[0] == '\r' || reply.text[0] == '\n'))
        Orlix_Modem_JestEcho = 0;
}

} // namespace

// A read of 100 bytes would always wait out the time-out, as no reply is that long; this
// read ends as soon as the modem's final result line is in. A silent modem still costs the
// whole time-out, which leaves the link error state at -99.
int Receive(int port, double seconds, Reply* reply) {
    std::memset(reply->text, 0, sizeof reply->text);
    reply->length = 0;
    double deadline = Timer() + (seconds >= 0 ? seconds : PortTimeout(port));
    for (;;) {
        at_reply::End end = at_reply::FindEnd(reply->text, reply->length);
        if (end == at_reply::kFinal || reply->length >= kReplyMax) break;
        int waiting = WaitForMore(port, end, deadline);
        if (waiting <= 0) {
            if (end != at_reply::kNumeric) Orlix_BladLacza = ORLIX_ERR_TIMEOUT;
            break;
        }
        int room = kReplyMax - reply->length;
        int n = Orlix_ComRd(reply->text + reply->length, waiting < room ? waiting : room);
        if (n <= 0) break;
        reply->length += n;
    }
    return reply->length > 0 ? ORLIX_OK : ORLIX_NO_REPLY;
}

int Exchange(int port, const char* command, const Options& options, Reply* reply, int* sentLength) {
    Reply own;
    Reply* r = reply ? reply : &own;
    int sent = 0;
    int result = options.prepare ? Prepare(port, options.seconds) : ORLIX_OK;
    if (result == ORLIX_OK) result = Send(port, command, options, &sent);
    if (sentLength) *sentLength = sent;
    if (result == ORLIX_OK) result = Receive(port, options.seconds, r);
    if (result != ORLIX_OK) return result;
    if (options.addCr) LearnEcho(command, sent, *r);
    return !options.okAnywhere || at_reply::HasOk(r->text) ? ORLIX_OK : ORLIX_NO_REPLY;
}

int Command(int port, const char* command, bool slow, Reply* reply) {
    return Exchange(port, command, {.seconds = Timeout(slow)}, reply);
}

const char* Answer(const Reply& reply, int commandLength) {
    return at_reply::SkipLineEnds(
        at_reply::AfterEcho(reply.text, commandLength, Orlix_Modem_JestEcho == 1));
}

} // namespace at
