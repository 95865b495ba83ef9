// The serial port's lock: flock() on the device, and the UUCP lock file that names its holder.
#include "platform/sys/port_lock.h"
#include "platform/winpath.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sysimpl {

namespace {

// "ttyUSB0" for /dev/ttyUSB0, "pts_3" for /dev/pts/3: the device's path below /dev, its
// slashes made underscores.
std::string LockName(const char* path) {
    char real[4096];
    std::string name = realpath(path, real) ? real : path;
    if (name.rfind("/dev/", 0) == 0) name.erase(0, 5);
    for (char& c : name)
        if (c == '/') c = '_';
    while (!name.empty() && name[0] == '_')
        name.erase(0, 1);
    return "LCK.." + name;
}

std::string LockDir() {
    if (access("/run/lock", W_OK) == 0) return "/run/lock";
    char prefix[4096];
    if (GetPrefixDir(prefix, sizeof prefix) != 0) return "";
    std::string dir = std::string(prefix) + "/lock";
    mkdir(prefix, 0755);
    mkdir(dir.c_str(), 0755);
    return dir;
}

std::string LockFile(const char* path) {
    std::string dir = LockDir();
    return dir.empty() ? "" : dir + "/" + LockName(path);
}

int ReadHolder(const std::string& file) {
    FILE* f = file.empty() ? nullptr : std::fopen(file.c_str(), "r");
    if (!f) return 0;
    int pid = 0;
    if (std::fscanf(f, "%d", &pid) != 1 || pid <= 0) pid = 0;
    std::fclose(f);
    return pid;
}

void WriteHolder(const std::string& file) {
    if (file.empty()) return;
    std::string temp = file + ".new";
    FILE* f = std::fopen(temp.c_str(), "w");
    if (!f) return;
    std::fprintf(f, "%10d\n", static_cast<int>(getpid()));
    bool written = std::fclose(f) == 0;
    if (!written || std::rename(temp.c_str(), file.c_str()) != 0) std::remove(temp.c_str());
}

} // namespace

bool LockPort(int fd, const char* path, int* holder) {
    *holder = 0;
    int rc;
    do
        rc = flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0 && errno == EWOULDBLOCK) {
        *holder = ReadHolder(LockFile(path));
        return false;
    }
    // A device that takes no lock at all is left unlocked rather than refused.
    if (rc == 0) WriteHolder(LockFile(path));
    return true;
}

void UnlockPort(const char* path) {
    std::string file = LockFile(path);
    if (!file.empty() && ReadHolder(file) == getpid()) std::remove(file.c_str());
}

} // namespace sysimpl
