// Line-append files over POSIX: O_APPEND descriptors, one write() per line, fdatasync on request.
#include "platform/append_file.h"
#include "platform/sys/pathmatch.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The size up to and including the last line end (0 when there is none).
off_t LastLineEnd(int fd, off_t size) {
    char chunk[4096];
    off_t end = size;
    while (end > 0) {
        off_t start = end > static_cast<off_t>(sizeof chunk) ? end - sizeof chunk : 0;
        ssize_t n = pread(fd, chunk, static_cast<size_t>(end - start), start);
        if (n != end - start) return -1;
        const void* nl = memrchr(chunk, '\n', static_cast<size_t>(n));
        if (nl) return start + (static_cast<const char*>(nl) - chunk) + 1;
        end = start;
    }
    return 0;
}

// Cuts a partial last line off; the size that is left, or -1.
off_t CutPartialLine(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    if (st.st_size == 0) return 0;
    char last = 0;
    if (pread(fd, &last, 1, st.st_size - 1) != 1) return -1;
    if (last == '\n') return st.st_size;
    off_t keep = LastLineEnd(fd, st.st_size);
    if (keep < 0 || ftruncate(fd, keep) != 0) return -1;
    return keep;
}

} // namespace

int OpenAppendFile(const char* path, long* size) {
    if (!path || !*path) return -1;
    const std::string host = sysimpl::MapPath(path);
    int fd = open(host.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    off_t kept = CutPartialLine(fd);
    if (kept < 0) {
        close(fd);
        return -1;
    }
    if (size) *size = static_cast<long>(kept);
    return fd;
}

// A write cut short (a full disk) is taken back, so that the next line starts a line.
int AppendToFile(int handle, const char* data, int count) {
    if (handle < 0 || count < 0 || (!data && count > 0)) return -1;
    ssize_t n;
    do {
        n = write(handle, data, static_cast<size_t>(count));
    } while (n < 0 && errno == EINTR);
    if (n == count) return 0;
    struct stat st {};
    if (n > 0 && fstat(handle, &st) == 0 && st.st_size >= n)
        if (ftruncate(handle, st.st_size - n) != 0) return -1;
    return -1;
}

int SyncAppendFile(int handle) {
    return handle >= 0 && fdatasync(handle) == 0 ? 0 : -1;
}

int CloseAppendFile(int handle) {
    return handle >= 0 && close(handle) == 0 ? 0 : -1;
}
