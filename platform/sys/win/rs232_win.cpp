// Windows: serial ports over the Win32 communications API. The port is opened for this
// process alone (no sharing), so another program's open is refused by Windows itself, and
// holds the port's mutex (port_mutex_win.h), which refuses another process of this system
// where the device itself does not (Wine). Each
// read asks for all that is waiting with the COMMTIMEOUTS pattern "return what is there, or
// wait up to N ms for the first byte" (ReadIntervalTimeout and ReadTotalTimeoutMultiplier
// MAXDWORD), N being what is left of the call's time-out (in slices while a wait hook is
// set, wait_hook.h). The bytes go to a receive buffer, so that a reply read field by field
// costs one read. Writes leave at once, unbuffered, within the port's time-out.
#include "platform/rs232.h"
#include "platform/sys/win/port_mutex_win.h"
#include "platform/sys/win/waits_win.h"
#include "platform/winpath.h"

#include <windows.h>

#include <cstring>

namespace {

enum { kMaxPort = 255, kRecvSize = 4096, kQueueSize = 1024 };

struct Port {
    HANDLE h = INVALID_HANDLE_VALUE;
    HANDLE mutex = nullptr;   // port_mutex_win.h
    double timeout = 5.0;     // seconds, for reads and writes
    double readDeadline = 0;  // Timer() seconds no read waits past; 0 none
    bool outFlushDue = false; // FlushOutQ asked for; done with the next call on the port
    COMMTIMEOUTS set{};       // what the port was last given
    int head = 0, tail = 0;   // unread bytes are in[head..tail)
    char in[kRecvSize];
};
Port g_ports[kMaxPort + 1];
int g_lastError = RS232_NO_ERROR;

int Fail(int code) {
    g_lastError = code;
    return code;
}

// The open port, or nullptr with the error recorded.
Port* OpenPort(int port) {
    if (port < 1 || port > kMaxPort) {
        g_lastError = RS232_BAD_PORT_NUMBER;
        return nullptr;
    }
    if (g_ports[port].h == INVALID_HANDLE_VALUE) {
        g_lastError = RS232_PORT_NOT_OPEN;
        return nullptr;
    }
    g_lastError = RS232_NO_ERROR;
    return &g_ports[port];
}

bool ValidLine(long baud, int parity, int dataBits, int stopBits) {
    static const long speeds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};
    bool speed = false;
    for (long s : speeds)
        speed = speed || s == baud;
    return speed && parity >= RS232_PARITY_NONE && parity <= RS232_PARITY_EVEN && dataBits >= 5 &&
           dataBits <= 8 && (stopBits == 1 || stopBits == 2);
}

// Raw 8-bit line: no flow control, no character replaced or dropped, no stop on an error.
bool ConfigureLine(HANDLE h, long baud, int parity, int dataBits, int stopBits) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(h, &dcb)) return false;
    static const BYTE parities[] = {NOPARITY, ODDPARITY, EVENPARITY};
    dcb.BaudRate = static_cast<DWORD>(baud);
    dcb.ByteSize = static_cast<BYTE>(dataBits);
    dcb.Parity = parities[parity];
    dcb.StopBits = stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = parity != RS232_PARITY_NONE;
    dcb.fOutxCtsFlow = dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = dcb.fInX = FALSE;
    dcb.fErrorChar = dcb.fNull = dcb.fAbortOnError = FALSE;
    if (!SetCommState(h, &dcb)) return false;
    PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
    return true;
}

DWORD Milliseconds(double seconds) {
    double ms = seconds * 1000.0 + 0.5;
    return ms >= 4.0e9 ? 4000000000UL : static_cast<DWORD>(ms);
}

// Reads return what is waiting, or wait up to readMs for the first byte (readMs 0: no
// wait); writes take up to the port's time-out.
bool SetTimeouts(Port* p, DWORD readMs) {
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = MAXDWORD;
    t.ReadTotalTimeoutMultiplier = readMs ? MAXDWORD : 0;
    t.ReadTotalTimeoutConstant = readMs;
    t.WriteTotalTimeoutConstant = Milliseconds(p->timeout);
    if (std::memcmp(&t, &p->set, sizeof t) == 0) return true;
    if (!SetCommTimeouts(p->h, &t)) return false;
    p->set = t;
    return true;
}

// The output flush that FlushOutQ put off: done alone when anything but FlushInQ
// follows, so no byte written after it is lost.
void DoDueOutFlush(Port* p) {
    if (!p->outFlushDue) return;
    p->outFlushDue = false;
    PurgeComm(p->h, PURGE_TXCLEAR | PURGE_TXABORT);
}

int Buffered(const Port* p) {
    return p->tail - p->head;
}

// What the driver holds: bytes received but not read, bytes written but not sent.
bool Queues(const Port* p, int* in, int* out) {
    DWORD errors = 0;
    COMSTAT stat{};
    if (!ClearCommError(p->h, &errors, &stat)) return false;
    if (in) *in = static_cast<int>(stat.cbInQue);
    if (out) *out = static_cast<int>(stat.cbOutQue);
    return true;
}

// One read of all that is waiting into the empty buffer, waiting for the first byte until
// the deadline. False with the error recorded when the deadline passed or the line failed.
bool Fill(Port* p, double deadline) {
    p->head = p->tail = 0;
    for (;;) {
        if (!SetTimeouts(p, sysimpl::MillisecondsUntil(sysimpl::SliceEnd(deadline))))
            return Fail(RS232_READ_FAILED), false;
        DWORD n = 0;
        if (!ReadFile(p->h, p->in, kRecvSize, &n, nullptr)) return Fail(RS232_READ_FAILED), false;
        if (n > 0) {
            p->tail = static_cast<int>(n);
            return true;
        }
        if (!sysimpl::CallHookBefore(deadline)) {
            if (sysimpl::Now() >= deadline) return Fail(RS232_TIMEOUT), false;
            continue; // woke a little early
        }
        if (p->h == INVALID_HANDLE_VALUE) return Fail(RS232_PORT_NOT_OPEN), false; // the hook
    }
}

// Takes up to count bytes from the buffer, stopping after `terminator` (>= 0) when it
// comes, which is consumed and not stored. Returns the bytes stored.
int Take(Port* p, char* buffer, int count, int terminator, bool* found) {
    int avail = Buffered(p) < count ? Buffered(p) : count;
    const char* from = p->in + p->head;
    if (terminator >= 0) {
        const void* at = std::memchr(from, terminator, static_cast<size_t>(Buffered(p)));
        int before = at ? static_cast<int>(static_cast<const char*>(at) - from) : kRecvSize;
        if (before < avail) {
            std::memcpy(buffer, from, static_cast<size_t>(before));
            p->head += before + 1;
            *found = true;
            return before;
        }
    }
    std::memcpy(buffer, from, static_cast<size_t>(avail));
    p->head += avail;
    return avail;
}

double ReadDeadline(const Port* p) {
    double deadline = sysimpl::Now() + p->timeout;
    return p->readDeadline > 0 && p->readDeadline < deadline ? p->readDeadline : deadline;
}

// Reads up to count bytes until the deadline; stops early at `terminator` (>= 0), which
// is consumed and not stored. Returns the bytes stored; -99 recorded when the deadline
// passed first. The deadline counts from the call, but never lies past the port's read
// deadline; it is only needed once the buffer runs dry.
int ReadUntil(Port* p, char* buffer, int count, int terminator, bool* found) {
    DoDueOutFlush(p);
    double deadline = -1;
    int stored = 0;
    *found = false;
    while (stored < count && !*found) {
        if (Buffered(p) == 0) {
            if (deadline < 0) deadline = ReadDeadline(p);
            if (!Fill(p, deadline)) return stored;
        }
        stored += Take(p, buffer + stored, count - stored, terminator, found);
    }
    return stored;
}

// Writes all bytes within the port's time-out; returns the count written.
int WriteAll(Port* p, const char* buffer, int count) {
    DoDueOutFlush(p);
    if (!SetTimeouts(p, p->set.ReadTotalTimeoutConstant)) return Fail(RS232_WRITE_FAILED), 0;
    DWORD done = 0;
    if (!WriteFile(p->h, buffer, static_cast<DWORD>(count), &done, nullptr))
        return Fail(RS232_WRITE_FAILED), static_cast<int>(done);
    if (done < static_cast<DWORD>(count)) Fail(RS232_TIMEOUT);
    return static_cast<int>(done);
}

// Windows answers a port held by another program with ERROR_ACCESS_DENIED.
int OpenError(DWORD error) {
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) return RS232_PORT_IN_USE;
    return RS232_CANNOT_OPEN;
}

} // namespace

int OpenComConfig(int port, const char* deviceName, long baudRate, int parity, int dataBits,
                  int stopBits, int /*inputQueueSize*/, int /*outputQueueSize*/) {
    if (port < 1 || port > kMaxPort) return Fail(RS232_BAD_PORT_NUMBER);
    if (!ValidLine(baudRate, parity, dataBits, stopBits)) return Fail(RS232_BAD_PARAMETER);
    char device[MAX_PATH];
    if (deviceName && *deviceName) {
        if (MapWindowsPath(deviceName, device, sizeof device) != 0) return Fail(RS232_CANNOT_OPEN);
    } else if (MapComPort(port, device, sizeof device) != 0) {
        return Fail(RS232_CANNOT_OPEN);
    }
    if (g_ports[port].h != INVALID_HANDLE_VALUE) CloseCom(port);
    bool held = false;
    HANDLE mutex = sysimpl::TakePortMutex(device, &held);
    if (!mutex) return Fail(held ? RS232_PORT_IN_USE : RS232_CANNOT_OPEN);
    HANDLE h =
        CreateFileA(device, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        int code = OpenError(GetLastError());
        sysimpl::ReleasePortMutex(mutex);
        return Fail(code);
    }
    SetupComm(h, kQueueSize, kQueueSize);
    if (!ConfigureLine(h, baudRate, parity, dataBits, stopBits)) {
        CloseHandle(h);
        sysimpl::ReleasePortMutex(mutex);
        return Fail(RS232_CANNOT_OPEN);
    }
    Port& p = g_ports[port];
    p.h = h;
    p.mutex = mutex;
    p.timeout = 5.0;
    p.readDeadline = 0;
    p.outFlushDue = false;
    p.set = COMMTIMEOUTS{};
    p.head = p.tail = 0;
    if (!SetTimeouts(&p, 0)) {
        CloseCom(port);
        return Fail(RS232_CANNOT_OPEN);
    }
    return Fail(RS232_NO_ERROR);
}

int CloseCom(int port) {
    Port* p = OpenPort(port);
    if (!p) return g_lastError;
    DoDueOutFlush(p);
    bool ok = CloseHandle(p->h);
    sysimpl::ReleasePortMutex(p->mutex);
    p->h = INVALID_HANDLE_VALUE;
    p->mutex = nullptr;
    p->head = p->tail = 0;
    return ok ? RS232_NO_ERROR : Fail(RS232_UNKNOWN_ERROR);
}

int SetComTime(int port, double seconds) {
    Port* p = OpenPort(port);
    if (!p) return g_lastError;
    if (!(seconds >= 0) || seconds > 1e6) return Fail(RS232_BAD_PARAMETER);
    p->timeout = seconds;
    return RS232_NO_ERROR;
}

int SetComReadDeadline(int port, double deadline) {
    Port* p = OpenPort(port);
    if (!p) return g_lastError;
    if (!(deadline >= 0)) return Fail(RS232_BAD_PARAMETER);
    p->readDeadline = deadline;
    return RS232_NO_ERROR;
}

int ComWrt(int port, const char* buffer, int count) {
    Port* p = OpenPort(port);
    if (!p) return g_lastError;
    if (!buffer || count < 0) return Fail(RS232_BAD_PARAMETER);
    int done = WriteAll(p, buffer, count);
    return g_lastError == RS232_NO_ERROR ? done : g_lastError;
}

int ComWrtByte(int port, int byte) {
    char c = static_cast<char>(byte & 0xFF);
    int rc = ComWrt(port, &c, 1);
    return rc == 1 ? 1 : g_lastError;
}

int ComRd(int port, char* buffer, int count) {
    Port* p = OpenPort(port);
    if (!p) return g_lastError;
    if (!buffer || count < 0) return Fail(RS232_BAD_PARAMETER);
    bool found;
    return ReadUntil(p, buffer, count, -1, &found);
}

int ComRdByte(int port) {
    Port* p = OpenPort(port);
    if (!p) return g_lastError;
    char c;
    bool found;
    if (ReadUntil(p, &c, 1, -1, &found) != 1) return g_lastError;
    return static_cast<unsigned char>(c);
}

int ComRdTerm(int port, char* buffer, int count, int terminator) {
    Port* p = OpenPort(port);
    if (!p) return g_lastError;
    if (!buffer || count < 0) return Fail(RS232_BAD_PARAMETER);
    bool found;
    return ReadUntil(p, buffer, count, terminator & 0xFF, &found);
}

// Drops the buffered bytes and what the driver holds now; an output flush put off just
// before is done by the same call.
int FlushInQ(int port) {
    Port* p = OpenPort(port);
    if (!p) return g_lastError;
    p->head = p->tail = 0;
    DWORD queues = PURGE_RXCLEAR | PURGE_RXABORT;
    if (p->outFlushDue) queues |= PURGE_TXCLEAR | PURGE_TXABORT;
    p->outFlushDue = false;
    return PurgeComm(p->h, queues) ? RS232_NO_ERROR : Fail(RS232_UNKNOWN_ERROR);
}

// Put off until the next call on the port: a FlushInQ that follows at once (as before
// every command frame) purges both queues with one call.
int FlushOutQ(int port) {
    Port* p = OpenPort(port);
    if (!p) return g_lastError;
    p->outFlushDue = true;
    return RS232_NO_ERROR;
}

int GetInQLen(int port) {
    Port* p = OpenPort(port);
    if (!p) return g_lastError;
    DoDueOutFlush(p);
    int n = 0;
    return Queues(p, &n, nullptr) ? Buffered(p) + n : Fail(RS232_UNKNOWN_ERROR);
}

int GetOutQLen(int port) {
    Port* p = OpenPort(port);
    if (!p) return g_lastError;
    DoDueOutFlush(p);
    int n = 0;
    return Queues(p, nullptr, &n) ? n : Fail(RS232_UNKNOWN_ERROR);
}

int ReturnRS232Err(void) {
    return g_lastError;
}

int GetComTime(int port, double* seconds) {
    Port* p = OpenPort(port);
    if (!p) return g_lastError;
    if (!seconds) return Fail(RS232_BAD_PARAMETER);
    *seconds = p->timeout;
    return RS232_NO_ERROR;
}

// The wait for the first byte is a read into the empty buffer, which the queue length
// counts.
int ComWaitInQ(int port, double seconds) {
    Port* p = OpenPort(port);
    if (!p) return g_lastError;
    DoDueOutFlush(p);
    int n = 0;
    if (!Queues(p, &n, nullptr)) return Fail(RS232_UNKNOWN_ERROR);
    if (Buffered(p) + n > 0) return Buffered(p) + n;
    double deadline = sysimpl::Now() + (seconds > 0 ? seconds : 0);
    if (!Fill(p, deadline))
        return g_lastError == RS232_TIMEOUT ? Fail(RS232_NO_ERROR) : g_lastError;
    return Queues(p, &n, nullptr) ? Buffered(p) + n : Fail(RS232_UNKNOWN_ERROR);
}

// The driver tells no moment when the queue empties: look again every 2 ms.
int ComWaitOutQEmpty(int port, double seconds) {
    Port* p = OpenPort(port);
    if (!p) return g_lastError;
    DoDueOutFlush(p);
    double deadline = sysimpl::Now() + (seconds > 0 ? seconds : 0);
    for (;;) {
        int n = 0;
        if (!Queues(p, nullptr, &n)) return Fail(RS232_UNKNOWN_ERROR);
        double now = sysimpl::Now();
        if (n <= 0 || now >= deadline) return n;
        Sleep(2);
    }
}

// Windows does not say which program holds a port.
int ComPortHolder(char* name, int size) {
    if (name && size > 0) name[0] = '\0';
    return 0;
}
