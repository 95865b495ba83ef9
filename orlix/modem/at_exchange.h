#pragma once
// The AT exchange, written once: every AT function sends its own command text through
// Exchange, whose options name the steps it leaves out or changes.
//
//   check the port and the arguments                          -> 1
//   set the port's time-out to T (or 10 T)                    -> 2 on a port error
//   flush the output queue, then the input queue              -> 2 on a port error
//   write the command text and CR through the link            -> 2 when short or on a link error
//   sleep until the output queue has drained
//   read the reply until its final result line, or the time-out -> 3 when nothing came
//   look for "OK" anywhere in it, letter case ignored         -> 0, else 3
#include "orlix/modem/at_reply.h"

namespace at {

enum { kReplyMax = 100, kCommandMax = 64 };

struct Reply {
    char text[kReplyMax + 1]; // a zero byte after the data
    int length;
};

bool ValidPort(int port);
// T, or 10 T for the slow functions.
double Timeout(bool slow);

// Sets the time-out and flushes both queues; seconds < 0 leaves the port's time-out as it is.
int Prepare(int port, double seconds);
// Reads the reply within seconds (< 0: the port's time-out).
int Receive(int port, double seconds, Reply* reply);

// How one exchange goes; every AT function states only where it differs from a plain command.
struct Options {
    double seconds = -1;    // the port's time-out and the wait for the reply; < 0: the port's own
    bool prepare = true;    // set that time-out and flush both queues before writing
    bool addCr = true;      // CR after the command (the escape sequence has none)
    bool drain = true;      // wait for the output queue to drain before reading
    bool okAnywhere = true; // 3 unless "OK" stands somewhere in the reply
};
// The whole exchange: 0, or the result of the step that failed. The reply in *reply (when
// not null), the bytes written, CR included, in *sentLength (when not null).
int Exchange(int port, const char* command, const Options& options, Reply* reply = nullptr,
             int* sentLength = nullptr);
// The exchange of a command that needs only "OK", within T (slow: 10 T).
int Command(int port, const char* command, bool slow, Reply* reply = nullptr);
// The reply of a command of commandLength bytes (CR included) after its echo (when the
// echo flag is on) and the line ends that follow.
const char* Answer(const Reply& reply, int commandLength);

} // namespace at
