// Serial ports over POSIX termios: raw mode, non-blocking descriptor, and every wait
// for data a poll with the remaining time of the call's time-out (in slices while a wait
// hook is set, wait_hook.h). Each port keeps a receive buffer filled by one read of all
// that is waiting, so that a reply read field by field costs one read; writes leave at
// once, unbuffered.
#include "platform/rs232.h"
#include "platform/sys/port_lock.h"
#include "platform/sys/waits.h"
#include "platform/winpath.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

enum { kMaxPort = 255, kRecvSize = 4096 };

struct Port {
    int fd = -1;
    double timeout = 5.0;     // seconds, for reads and writes
    double readDeadline = 0;  // Timer() seconds no read waits past; 0 none
    bool awaitFirst = false;  // written or flushed since the last read: wait, then read
    bool outFlushDue = false; // FlushOutQ asked for; done with the next call on the port
    int head = 0, tail = 0;   // unread bytes are in[head..tail)
    char in[kRecvSize];
    std::string device; // the path it was opened by
};
Port g_ports[kMaxPort + 1];
int g_lastError = RS232_NO_ERROR;
int g_holder = 0; // the PID that held the port of the last refused open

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
    if (g_ports[port].fd < 0) {
        g_lastError = RS232_PORT_NOT_OPEN;
        return nullptr;
    }
    g_lastError = RS232_NO_ERROR;
    return &g_ports[port];
}

speed_t SpeedOf(long baud) {
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    default:
        return 0;
    }
}

bool ValidLine(long baud, int parity, int dataBits, int stopBits) {
    return SpeedOf(baud) != 0 && parity >= RS232_PARITY_NONE && parity <= RS232_PARITY_EVEN &&
           dataBits >= 5 && dataBits <= 8 && (stopBits == 1 || stopBits == 2);
}

tcflag_t SizeFlag(int dataBits) {
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    return sizes[dataBits - 5];
}

int ConfigureLine(int fd, long baud, int parity, int dataBits, int stopBits) {
    termios tio;
    if (tcgetattr(fd, &tio) != 0) return -1;
    cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    tio.c_cflag |= CLOCAL | CREAD | SizeFlag(dataBits);
    if (parity != RS232_PARITY_NONE) tio.c_cflag |= PARENB;
    if (parity == RS232_PARITY_ODD) tio.c_cflag |= PARODD;
    if (stopBits == 2) tio.c_cflag |= CSTOPB;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, SpeedOf(baud));
    cfsetospeed(&tio, SpeedOf(baud));
    if (tcsetattr(fd, TCSANOW, &tio) != 0) return -1;
    tcflush(fd, TCIOFLUSH);
    return 0;
}

// The output flush that FlushOutQ put off: done alone when anything but FlushInQ
// follows, so no byte written after it is lost.
void DoDueOutFlush(Port* p) {
    if (!p->outFlushDue) return;
    p->outFlushDue = false;
    tcflush(p->fd, TCOFLUSH);
}

int Buffered(const Port* p) {
    return p->tail - p->head;
}

// The bytes waiting to be read: the buffer's and the line's; -1 when the kernel does not say.
int InQLen(const Port* p) {
    int n = 0;
    return ioctl(p->fd, FIONREAD, &n) == 0 ? Buffered(p) + n : -1;
}

// The bytes written but not yet sent; -1 when the kernel does not say.
int OutQLen(const Port* p) {
    int n = 0;
    return ioctl(p->fd, TIOCOUTQ, &n) == 0 ? n : -1;
}

// One read of all that is waiting into the empty buffer; after a write the answer is
// waited for first, since a read then would find nothing. Returns false with the error
// recorded when the deadline passed or the line failed.
bool Fill(Port* p, double deadline) {
    p->head = p->tail = 0;
    bool wait = p->awaitFirst;
    p->awaitFirst = false;
    for (;;) {
        if (wait) {
            int ready = sysimpl::WaitFdCallingHook(&p->fd, POLLIN, deadline);
            if (ready == 0) return Fail(RS232_TIMEOUT), false;
            if (p->fd < 0) return Fail(RS232_PORT_NOT_OPEN), false; // closed by the wait hook
            if (ready < 0 || (ready & (POLLERR | POLLNVAL))) return Fail(RS232_READ_FAILED), false;
            if ((ready & POLLHUP) && !(ready & POLLIN)) return Fail(RS232_READ_FAILED), false;
        }
        ssize_t n = read(p->fd, p->in, kRecvSize);
        if (n > 0) {
            p->tail = static_cast<int>(n);
            return true;
        }
        if (n < 0 && errno == EINTR) {
            wait = false;
            continue;
        }
        if (n < 0 && errno != EAGAIN) return Fail(RS232_READ_FAILED), false;
        wait = true;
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
// is consumed and not stored. Returns the bytes stored; *found tells whether the
// terminator came. Sets the error: -99 when the deadline passed first. The deadline
// counts from the call, but never lies past the port's read deadline; it is only needed
// once the buffer runs dry.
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

// Writes all bytes before the deadline; returns the count written.
int WriteAll(Port* p, const char* buffer, int count) {
    DoDueOutFlush(p);
    p->awaitFirst = true;
    double deadline = sysimpl::Now() + p->timeout;
    int done = 0;
    while (done < count) {
        ssize_t n = write(p->fd, buffer + done, static_cast<size_t>(count - done));
        if (n > 0) {
            done += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return Fail(RS232_WRITE_FAILED), done;
        int ready = sysimpl::WaitFdCallingHook(&p->fd, POLLOUT, deadline);
        if (ready == 0) return Fail(RS232_TIMEOUT), done;
        if (ready < 0 || (ready & (POLLERR | POLLNVAL | POLLHUP))) {
            return Fail(RS232_WRITE_FAILED), done;
        }
    }
    return done;
}

// Another port of this process open on the same device as fd (a device opened again under
// another number): it holds the lock already. Its number, or 0.
int SameDevice(int fd, int except) {
    struct stat mine, other;
    if (fstat(fd, &mine) != 0) return 0;
    for (int i = 1; i <= kMaxPort; ++i)
        if (i != except && g_ports[i].fd >= 0 && fstat(g_ports[i].fd, &other) == 0 &&
            other.st_dev == mine.st_dev && other.st_ino == mine.st_ino)
            return i;
    return 0;
}

// Refuses the port when another process of this system has it.
bool TakePort(int fd, int port, const char* device) {
    if (SameDevice(fd, port)) return true;
    return sysimpl::LockPort(fd, device, &g_holder);
}

// The lock goes with the descriptor; another port of this process on the device keeps it.
void LetGoOf(Port* p, int port) {
    int other = SameDevice(p->fd, port);
    if (other)
        flock(g_ports[other].fd, LOCK_EX | LOCK_NB);
    else
        sysimpl::UnlockPort(p->device.c_str());
}

} // namespace

int OpenComConfig(int port, const char* deviceName, long baudRate, int parity, int dataBits,
                  int stopBits, int /*inputQueueSize*/, int /*outputQueueSize*/) {
    if (port < 1 || port > kMaxPort) return Fail(RS232_BAD_PORT_NUMBER);
    if (!ValidLine(baudRate, parity, dataBits, stopBits)) return Fail(RS232_BAD_PARAMETER);
    char device[4096];
    if (deviceName && *deviceName) {
        if (MapWindowsPath(deviceName, device, sizeof device) != 0) return Fail(RS232_CANNOT_OPEN);
    } else if (MapComPort(port, device, sizeof device) != 0) {
        return Fail(RS232_CANNOT_OPEN);
    }
    if (g_ports[port].fd >= 0) CloseCom(port);
    int fd = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Fail(errno == EACCES || errno == EPERM ? RS232_ACCESS_DENIED : RS232_CANNOT_OPEN);
    if (!TakePort(fd, port, device)) {
        close(fd);
        return Fail(RS232_PORT_IN_USE);
    }
    Port& p = g_ports[port];
    if (ConfigureLine(fd, baudRate, parity, dataBits, stopBits) != 0) {
        if (!SameDevice(fd, port)) sysimpl::UnlockPort(device);
        close(fd);
        return Fail(RS232_CANNOT_OPEN);
    }
    p.device = device;
    p.fd = fd;
    p.timeout = 5.0;
    p.readDeadline = 0;
    p.awaitFirst = p.outFlushDue = false;
    p.head = p.tail = 0;
    return Fail(RS232_NO_ERROR);
}

int CloseCom(int port) {
    Port* p = OpenPort(port);
    if (!p) return g_lastError;
    DoDueOutFlush(p);
    LetGoOf(p, port);
    int rc = close(p->fd);
    p->fd = -1;
    p->head = p->tail = 0;
    return rc == 0 ? RS232_NO_ERROR : Fail(RS232_UNKNOWN_ERROR);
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

// Drops the buffered bytes and what the line holds now; an output flush put off just
// before is done by the same call.
int FlushInQ(int port) {
    Port* p = OpenPort(port);
    if (!p) return g_lastError;
    p->head = p->tail = 0;
    p->awaitFirst = true;
    int queues = p->outFlushDue ? TCIOFLUSH : TCIFLUSH;
    p->outFlushDue = false;
    return tcflush(p->fd, queues) == 0 ? RS232_NO_ERROR : Fail(RS232_UNKNOWN_ERROR);
}

// Put off until the next call on the port: a FlushInQ that follows at once (as before
// every command frame) flushes both queues with one call.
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
    int n = InQLen(p);
    return n >= 0 ? n : Fail(RS232_UNKNOWN_ERROR);
}

int GetOutQLen(int port) {
    Port* p = OpenPort(port);
    if (!p) return g_lastError;
    DoDueOutFlush(p);
    int n = OutQLen(p);
    return n >= 0 ? n : Fail(RS232_UNKNOWN_ERROR);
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

int ComWaitInQ(int port, double seconds) {
    Port* p = OpenPort(port);
    if (!p) return g_lastError;
    DoDueOutFlush(p);
    double deadline = sysimpl::Now() + (seconds > 0 ? seconds : 0);
    for (;;) {
        int n = InQLen(p);
        if (n < 0) return Fail(RS232_UNKNOWN_ERROR);
        if (n > 0) return n;
        int ready = sysimpl::WaitFd(p->fd, POLLIN, deadline);
        if (ready == 0) return 0;
        if (ready < 0 || (ready & (POLLERR | POLLNVAL))) return Fail(RS232_READ_FAILED);
        if ((ready & POLLHUP) && !(ready & POLLIN)) return Fail(RS232_READ_FAILED);
    }
}

// The kernel tells no moment when the queue empties: look again every 2 ms.
int ComWaitOutQEmpty(int port, double seconds) {
    Port* p = OpenPort(port);
    if (!p) return g_lastError;
    DoDueOutFlush(p);
    double deadline = sysimpl::Now() + (seconds > 0 ? seconds : 0);
    for (;;) {
        int n = OutQLen(p);
        if (n < 0) return Fail(RS232_UNKNOWN_ERROR);
        double now = sysimpl::Now();
        if (n <= 0 || now >= deadline) return n;
        sysimpl::WaitFds(nullptr, 0, now + 0.002 < deadline ? now + 0.002 : deadline);
    }
}

int ComPortHolder(char* name, int size) {
    if (name && size > 0) {
        name[0] = '\0';
        std::string comm = "/proc/" + std::to_string(g_holder) + "/comm";
        int fd = g_holder > 0 ? open(comm.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        if (fd >= 0) {
            ssize_t n = read(fd, name, static_cast<size_t>(size - 1));
            close(fd);
            n = n < 0 ? 0 : n;
            name[n] = '\0';
            if (n > 0 && name[n - 1] == '\n') name[n - 1] = '\0';
        }
    }
    return g_holder;
}
