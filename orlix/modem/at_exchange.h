#pragma once
// The AT exchange, written once: every AT function sends its own command text through
// the same sequence, or through the part of it that its comment names.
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
// Writes the command and CR, or the command alone when addCr is clear, and waits for the
// output queue to drain when drain is set. *sentLength (when not null) gets the number of bytes of
// the text.
int Send(int port, const char* command, bool addCr, bool drain, int* sentLength = nullptr);
// Reads the reply within seconds (< 0: the port's time-out).
int Receive(int port, double seconds, Reply* reply);
// The whole exchange for a command that needs only "OK"; the reply to *reply when not null.
int Command(int port, const char* command, bool slow, Reply* reply = nullptr);
// The reply of a command of commandLength bytes (CR included) after its echo (when the
// echo flag is on) and the line ends that follow.
const char* Answer(const Reply& reply, int commandLength);

} // namespace at
