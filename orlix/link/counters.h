#pragma once
// What the link has done since the program started: text-frame exchanges and how they ended.
// The frame code counts; anyone may read the figures with one call.

struct OrlixLinkCounters {
    long exchanges;          // text-frame commands sent (those with bad arguments are not)
    long timeouts;           // no reply in time (link error -99)
    long badReplies;         // a reply that failed a check (address, tag, checksum, end byte)
    long linkErrors;         // a failed write or flush, a serial-port or relay error
    double lastGoodExchange; // Timer() when a reply last arrived whole, -1 before that
};

// Liczniki lacza: the link counters.
const OrlixLinkCounters* Orlix_LicznikiLacza(void);
// Zeruj liczniki lacza: every counter back to 0.
void Orlix_ZerujLicznikiLacza(void);
// Policz wymiane: counts the end of one exchange with this result (frame code only).
void Orlix_PoliczWymiane(int result);
