#include "orlix/link/counters.h"

#include "orlix/link/frame.h"
#include "orlix/link/transport.h"
#include "platform/utility.h"

namespace {

OrlixLinkCounters g_counters = {0, 0, 0, 0, -1};

} // namespace

// Liczniki lacza: the link counters.
const OrlixLinkCounters* Orlix_LicznikiLacza(void) {
    return &g_counters;
}

// Zeruj liczniki lacza: reset the counters.
void Orlix_ZerujLicznikiLacza(void) {
    g_counters = OrlixLinkCounters{0, 0, 0, 0, -1};
}

// Policz wymiane: count one exchange. A reply with a status arrived whole, so it is a good
// exchange too.
void Orlix_PoliczWymiane(int result) {
    ++g_counters.exchanges;
    if (result == ORLIX_OK || Orlix_WynikJestStatusem(result)) {
        g_counters.lastGoodExchange = Timer();
    } else if (result == ORLIX_NO_REPLY) {
        if (Orlix_BladLacza == ORLIX_ERR_TIMEOUT)
            ++g_counters.timeouts;
        else if (Orlix_BladLacza == ORLIX_ERR_NONE)
            ++g_counters.badReplies;
        else
            ++g_counters.linkErrors;
    } else {
        ++g_counters.linkErrors;
    }
}
