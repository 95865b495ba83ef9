// Database files over POSIX: folders and the file made with explicit modes.
#include "platform/store_file.h"
#include "platform/sys/pathmatch.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every missing folder above the file, from the top down.
int MakeFolders(const std::string& file) {
    for (size_t slash = file.find('/', 1); slash != std::string::npos;
         slash = file.find('/', slash + 1)) {
        std::string dir = file.substr(0, slash);
        if (mkdir(dir.c_str(), 0755) == 0) {
            chmod(dir.c_str(), 0755); // the umask may have taken bits away
            continue;
        }
        if (errno != EEXIST) return -1;
    }
    return 0;
}

int CreateFile(const std::string& file) {
    int fd = open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return errno == EEXIST ? 0 : -1;
    int r = fchmod(fd, 0644);
    close(fd);
    return r;
}

} // namespace

int PrepareStoreFile(const char* path, int readOnly, char* hostPath, int size) {
    if (!path || !*path || !hostPath || size <= 0) return -1;
    const std::string host = sysimpl::MapPath(path);
    if (static_cast<int>(host.size()) >= size) return -1;
    std::memcpy(hostPath, host.c_str(), host.size() + 1);
    struct stat st {};
    if (lstat(host.c_str(), &st) == 0) return S_ISREG(st.st_mode) ? 0 : -1;
    if (readOnly) return -1;
    if (MakeFolders(host) != 0) return -1;
    return CreateFile(host);
}
