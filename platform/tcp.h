#pragma once
// TCP client connections with an event callback. Data-ready and disconnect events are
// delivered on the program's one thread: by the event loop while it runs, by
// ProcessTCPEvents, and by WaitForTCPEvents, which sleeps on the sockets.

enum { TCP_DATAREADY = 1, TCP_DISCONNECT = 2 };
enum {
    TCP_NO_ERROR = 0,
    TCP_UNKNOWN_ERROR = -1,
    TCP_CANNOT_CONNECT = -2,
    TCP_BAD_HANDLE = -3,
    TCP_TIMEOUT = -4,
    TCP_WRITE_FAILED = -5,
    TCP_READ_FAILED = -6,
    TCP_HOST_NOT_FOUND = -7,
};

using tcpFuncPtr = int (*)(unsigned handle, int xType, int errCode, void* callbackData);

// timeoutMs 0 uses the default connect time-out (5000 ms); the wait hook (wait_hook.h)
// is called while the server has not yet accepted. Returns 0 or a negative code.
int ConnectToTCPServer(unsigned* conversationHandle, unsigned portNumber,
                       const char* serverHostName, tcpFuncPtr callback, void* callbackData,
                       unsigned timeoutMs);
int DisconnectFromTCPServer(unsigned handle);
// Writes all bytes within the time-out; returns the count written or a negative code.
// Both calls call the wait hook (wait_hook.h) while they wait; a connection closed by the
// hook ends them with TCP_WRITE_FAILED or TCP_READ_FAILED.
int ClientTCPWrite(unsigned handle, const void* data, unsigned size, unsigned timeoutMs);
// Reads what is available, waiting up to the time-out for the first byte; returns the
// count read (at most size) or a negative code (TCP_TIMEOUT when nothing came).
int ClientTCPRead(unsigned handle, void* buffer, unsigned size, unsigned timeoutMs);
// Delivers the TCP events that are pending now; returns how many were delivered.
int ProcessTCPEvents(void);
// Waits up to maxSeconds for a TCP event on any connection and delivers what is
// pending then; returns how many were delivered (0 after the full wait).
int WaitForTCPEvents(double maxSeconds);
