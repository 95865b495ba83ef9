#pragma once
// The AT exchange, written once: every AT function runs these steps (or the
// ones its comment names) with its own command text.
//
//   1 check the port and the arguments             -> 1
//   2 the port's time-out to T (or 10 T)           -> 2 on a port error
//   3 flush the output queue, then the input queue -> 2 on a port error
//   4 the command text and CR
//   5 write it through the link                    -> 2 when short or on a link error
//   6 sleep until the output queue has drained
//   7 read the reply until its final result line, or the time-out -> 3 when nothing came
//   8 "OK" anywhere in it, letter case ignored     -> 0, else 3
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

// Steps 2 and 3; seconds < 0 leaves the port's time-out as it is (no step 2).
int Prepare(int port, double seconds);
// Steps 4 and 5, and 6 when drain is set: command and CR, or command alone when addCr is
// clear. *sentLength (when not null) gets the number of bytes of the text.
int Send(int port, const char* command, bool addCr, bool drain, int* sentLength = nullptr);
// Step 7: the reply within seconds (< 0: the port's time-out).
int Receive(int port, double seconds, Reply* reply);
// Steps 2 to 8 for a command that needs only "OK"; the reply to *reply when not null.
int Command(int port, const char* command, bool slow, Reply* reply = nullptr);
// The reply of a command of commandLength bytes (CR included) after its echo (when the
// echo flag is on) and the line ends that follow.
const char* Answer(const Reply& reply, int commandLength);

} // namespace at
