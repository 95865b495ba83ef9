#pragma once
// Serial ports, numbered from 1 (COM1). Port N is the device named by $ORLIX_COM<N>,
// else <prefix>/com<N> when it exists, else /dev/ttyS<N-1>; on Windows \\.\COM<N> (see
// winpath.h).
// Every call records its error, read back with ReturnRS232Err(): 0 none, negative codes
// below; -99 is the read time-out. A wait for data never spins: it polls the
// descriptor with the remaining time as its limit, calling the wait hook (wait_hook.h)
// meanwhile; so does a write waiting for room. A port closed by the hook ends the read with
// RS232_PORT_NOT_OPEN, the write with RS232_WRITE_FAILED.

enum {
    RS232_NO_ERROR = 0,
    RS232_UNKNOWN_ERROR = -1,
    RS232_BAD_PORT_NUMBER = -2,
    RS232_PORT_NOT_OPEN = -3,
    RS232_CANNOT_OPEN = -6,
    RS232_BAD_PARAMETER = -7,
    RS232_WRITE_FAILED = -8,
    RS232_READ_FAILED = -9,
    RS232_ACCESS_DENIED = -10, // the device exists but the user may not open it
    RS232_PORT_IN_USE = -11,   // another process of this system has the port (ComPortHolder)
    RS232_TIMEOUT = -99,
};
enum { RS232_PARITY_NONE = 0, RS232_PARITY_ODD = 1, RS232_PARITY_EVEN = 2 };

// deviceName "" picks the port's default device. Returns 0 or a negative code.
int OpenComConfig(int port, const char* deviceName, long baudRate, int parity, int dataBits,
                  int stopBits, int inputQueueSize, int outputQueueSize);
int CloseCom(int port);
// The process that held the port of the last open refused with RS232_PORT_IN_USE: its PID
// (0 when unknown) and, in name (size bytes), its program's name ("" when unknown).
int ComPortHolder(char* name, int size);
int SetComTime(int port, double seconds); // time-out of reads and writes
// No read waits past this moment (Timer() seconds, utility.h), whatever its time-out: the
// end of a whole reply. 0 lifts it.
int SetComReadDeadline(int port, double deadline);
int ComWrt(int port, const char* buffer, int count); // bytes written, or a negative code
int ComWrtByte(int port, int byte);                  // 1, or a negative code
int ComRd(int port, char* buffer, int count);        // bytes read (fewer on time-out: -99)
int ComRdByte(int port);                             // 0..255, or a negative code
int ComRdTerm(int port, char* buffer, int count, int terminator); // bytes stored
int FlushInQ(int port);
int FlushOutQ(int port);
int GetInQLen(int port);
int GetOutQLen(int port);
int ReturnRS232Err(void); // error of the last serial call

// The time-out SetComTime gave the port, in seconds.
int GetComTime(int port, double* seconds);
// Sleeping waits for a caller that keeps something else alive between them (a window):
// neither spins, and each returns by its bound.
// Until the input queue holds a byte or `seconds` pass: the bytes waiting (0 at the bound),
// or a negative code.
int ComWaitInQ(int port, double seconds);
// Until the output queue is empty or `seconds` pass: the bytes still waiting (0 when it
// drained), or a negative code.
int ComWaitOutQEmpty(int port, double seconds);
