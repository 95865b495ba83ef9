#pragma once
// Windows: how a stop reaches `orlix monitor`. Ctrl+C, Ctrl+Break and the closing of the
// console (or the end of the session) set the stop flag and wake the sleep between polls.
#include <csignal>

// Sets *stop to 1 on any of those events from now on.
void ConsoleStop_Catch(volatile std::sig_atomic_t* stop);
// Sleeps until a stop comes or `seconds` pass.
void ConsoleStop_Wait(double seconds);
