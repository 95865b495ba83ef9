#include "platform/comport_state.h"

#include "platform/winpath.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// A serial driver's node with no UART behind it (/dev/ttyS3 on most machines) opens but is
// no connector.
bool NoHardwareBehind(int fd) {
    serial_struct info{};
    return ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type == PORT_UNKNOWN;
}

} // namespace

// A device that refuses a second open (TIOCEXCL: EBUSY) or whose lock another program
// holds is busy; a device that opens and can be locked is free.
ComPortState GetComPortState(int port) {
    char device[4096];
    if (port < 1 || MapComPort(port, device, sizeof device) != 0) return COM_PORT_ABSENT;
    int fd = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == EBUSY ? COM_PORT_BUSY : COM_PORT_ABSENT;
    if (NoHardwareBehind(fd)) {
        close(fd);
        return COM_PORT_ABSENT;
    }
    bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd); // also drops the lock just taken
    return locked ? COM_PORT_BUSY : COM_PORT_FREE;
}
