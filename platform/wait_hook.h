#pragma once
// What the long waits of the I/O services do meanwhile. With a hook set, every wait of a
// serial port or a TCP connection for data, for room to write or for the server to accept
// wakes every WAIT_HOOK_INTERVAL seconds to call it, then waits on until its own deadline:
// the time-outs stay as they are. The hook is never called from a wait inside itself.

using WaitHook = void (*)(void);
constexpr double WAIT_HOOK_INTERVAL = 0.02; // seconds

// Sets the hook (nullptr: none, as at start); returns the one set before.
WaitHook SetWaitHook(WaitHook hook);
