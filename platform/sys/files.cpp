// Files and directories over POSIX; every path goes through the Windows path mapping.
#include "platform/files.h"
#include "platform/sys/pathmatch.h"

#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using sysimpl::CopyOut;
using sysimpl::IsSeparator;

enum { kMaxFiles = 64 };

struct OpenFile {
    FILE* fp;
    bool written;
};
OpenFile g_files[kMaxFiles]; // handle = index; 0 stays unused

OpenFile* FileOf(int handle) {
    if (handle <= 0 || handle >= kMaxFiles || !g_files[handle].fp) return nullptr;
    return &g_files[handle];
}

int FreeSlot() {
    for (int i = 1; i < kMaxFiles; ++i)
        if (!g_files[i].fp) return i;
    return -1;
}

// A file written is never written through a link in its place.
int OpenFlags(int mode, int action) {
    if (mode == VAL_READ_ONLY) return O_RDONLY;
    int flags = (mode == VAL_WRITE_ONLY ? O_WRONLY : O_RDWR) | O_CREAT | O_NOFOLLOW;
    if (action == VAL_TRUNCATE) flags |= O_TRUNC;
    if (action == VAL_APPEND) flags |= O_APPEND;
    return flags;
}

const char* StdioMode(int mode, int action) {
    if (mode == VAL_READ_ONLY) return "r";
    if (mode == VAL_WRITE_ONLY) return action == VAL_APPEND ? "a" : "w";
    return action == VAL_APPEND ? "a+" : "r+";
}

bool ValidOpenArgs(const char* path, int mode, int action) {
    return path && *path && mode >= VAL_READ_WRITE && mode <= VAL_WRITE_ONLY &&
           action >= VAL_TRUNCATE && action <= VAL_OPEN_AS_IS;
}

// Opens a regular file only: the open does not wait (a pipe without a writer would hold it
// for good), and a pipe, a device or a directory is closed again. Files are created 0644.
// The descriptor (blocking again), or -1.
int OpenRegular(const std::string& host, int flags) {
    int fd = open(host.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    struct stat st;
    int fl = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fl < 0 ||
        fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// ---- atomic replacement -----------------------------------------------------------------
// The temporary file of a replacement is ".<name>.<writer's pid>.<16 hex digits>.tmp"
// beside the file it replaces.

constexpr const char* kTempEnd = ".tmp";

// The pid of the writer of a temporary file of `name`, or 0 when entry is none.
pid_t TempWriter(const char* entry, const std::string& name) {
    const std::string start = "." + name + ".";
    const size_t endLen = std::strlen(kTempEnd);
    const size_t len = std::strlen(entry);
    if (len <= start.size() + endLen || std::strncmp(entry, start.c_str(), start.size()) != 0 ||
        std::strcmp(entry + len - endLen, kTempEnd) != 0)
        return 0;
    long long pid = 0;
    int used = 0;
    char hex[17];
    if (std::sscanf(entry + start.size(), "%9lld.%16[0-9a-f]%n", &pid, hex, &used) != 2 ||
        std::strlen(hex) != 16 || start.size() + static_cast<size_t>(used) + endLen != len)
        return 0;
    return static_cast<pid_t>(pid);
}

// Removes the temporary files of `name` whose writers are gone. unlinkat never follows a
// link, so a planted link is removed, not what it points at.
void RemoveStaleTemps(const std::string& dir, const std::string& name) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        pid_t pid = TempWriter(e->d_name, name);
        if (pid > 0 && pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH)
            unlinkat(dirfd(d), e->d_name, 0);
    }
    closedir(d);
}

uint64_t RandomBits() {
    uint64_t bits = 0;
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits))
        return bits;
    static uint64_t counter = 0;
    return static_cast<uint64_t>(time(nullptr)) * 0x9E3779B97F4A7C15ull ^ ++counter;
}

// Creates a new temporary file for `name` in dir: O_EXCL fails on anything already there,
// a link included, and O_NOFOLLOW says so twice. The descriptor, or -1.
int CreateTemp(const std::string& dir, const std::string& name, std::string* temp) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        char unique[64];
        std::snprintf(unique, sizeof unique, ".%lld.%016" PRIx64 "%s",
                      static_cast<long long>(getpid()), RandomBits(), kTempEnd);
        *temp = dir + "/." + name + unique;
        int fd = open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool WriteAll(int fd, const char* data, size_t count) {
    while (count > 0) {
        ssize_t n = write(fd, data, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// The replaced file keeps the permissions of the regular file it replaces.
void KeepMode(int fd, const std::string& host) {
    struct stat st;
    if (lstat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode)) fchmod(fd, st.st_mode & 07777);
}

void SyncDirectory(const std::string& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// <program dir>/../share/ktr218user; "" for a program in the root directory.
std::string InstalledDataDir(const std::string& programDir) {
    const size_t slash = programDir.rfind('/');
    if (slash == std::string::npos || programDir == "/") return "";
    return programDir.substr(0, slash) + "/share/ktr218user";
}

} // namespace

int CVI_OpenFile(const char* path, int mode, int action, int /*type*/) {
    if (!ValidOpenArgs(path, mode, action)) return -1;
    int slot = FreeSlot();
    if (slot < 0) return -1;
    std::string host = sysimpl::MapPath(path);
    int fd = OpenRegular(host, OpenFlags(mode, action));
    if (fd < 0) return -1;
    FILE* fp = fdopen(fd, StdioMode(mode, action));
    if (!fp) {
        close(fd);
        return -1;
    }
    g_files[slot] = {fp, false};
    return slot;
}

int CVI_CloseFile(int handle) {
    OpenFile* f = FileOf(handle);
    if (!f) return -1;
    bool ok = true;
    if (f->written) ok = fflush(f->fp) == 0 && fsync(fileno(f->fp)) == 0;
    ok = fclose(f->fp) == 0 && ok;
    *f = {nullptr, false};
    return ok ? 0 : -1;
}

// A CR directly before the LF belongs to the line end; a longer line is cut and the
// rest of it skipped.
int ReadLine(int handle, char* buffer, int maxChars) {
    OpenFile* f = FileOf(handle);
    if (!f || !buffer || maxChars < 0) return -1;
    int stored = 0;
    int c;
    bool any = false;
    bool crStoredLast = false; // the last character read was a CR, and it was stored
    while ((c = getc(f->fp)) != EOF) {
        any = true;
        if (c == '\n') break;
        crStoredLast = c == '\r' && stored < maxChars;
        if (stored < maxChars) buffer[stored++] = static_cast<char>(c);
    }
    if (ferror(f->fp)) {
        clearerr(f->fp);
        return -1;
    }
    if (!any) return -2;
    if (c == '\n' && crStoredLast) --stored;
    buffer[stored] = '\0';
    return stored;
}

int WriteFile(int handle, const char* buffer, int count) {
    OpenFile* f = FileOf(handle);
    if (!f || !buffer || count < 0) return -1;
    f->written = true;
    size_t n = fwrite(buffer, 1, static_cast<size_t>(count), f->fp);
    return n == static_cast<size_t>(count) ? count : -1;
}

int WriteLine(int handle, const char* buffer, int count) {
    if (WriteFile(handle, buffer, count) < 0) return -1;
    return WriteFile(handle, "\n", 1) < 0 ? -1 : count + 1;
}

long SetFilePtr(int handle, long offset, int origin) {
    OpenFile* f = FileOf(handle);
    if (!f || origin < VAL_ABS || origin > VAL_END) return -1;
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (fseek(f->fp, offset, whence[origin]) != 0) return -1;
    return ftell(f->fp);
}

int GetFileInfo(const char* path, long* size) {
    struct stat st;
    if (!path || stat(sysimpl::MapPath(path).c_str(), &st) != 0) {
        if (size) *size = 0;
        return 0;
    }
    if (size) *size = static_cast<long>(st.st_size);
    return 1;
}

int FileExists(const char* path, long* size) {
    return GetFileInfo(path, size);
}

int DeleteFile(const char* path) {
    if (!path) return -1;
    return unlink(sysimpl::MapPath(path).c_str()) == 0 ? 0 : -1;
}

// rename(2) replaces the target in one step: a reader sees the old or the new file.
int RenameFile(const char* from, const char* to) {
    if (!from || !to) return -1;
    std::string src = sysimpl::MapPath(from);
    std::string dst = sysimpl::MapPath(to);
    return rename(src.c_str(), dst.c_str()) == 0 ? 0 : -1;
}

int ReplaceFileContents(const char* path, const char* data, int count) {
    if (!path || !*path || count < 0 || (!data && count > 0)) return -1;
    const std::string host = sysimpl::MapPath(path);
    const size_t slash = host.rfind('/');
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : host.substr(0, slash);
    const std::string name = slash == std::string::npos ? host : host.substr(slash + 1);
    if (name.empty()) return -1;
    RemoveStaleTemps(dir, name);
    std::string temp;
    int fd = CreateTemp(dir, name, &temp);
    if (fd < 0) return -1;
    KeepMode(fd, host);
    bool ok = WriteAll(fd, data, static_cast<size_t>(count)) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok && rename(temp.c_str(), host.c_str()) == 0) {
        SyncDirectory(dir);
        return 0;
    }
    unlink(temp.c_str());
    return -1;
}

int ReadFileContents(const char* path, std::string* content, long maxBytes) {
    if (!path || !*path || !content) return -1;
    int fd = OpenRegular(sysimpl::MapPath(path), O_RDONLY);
    if (fd < 0) return -1;
    content->clear();
    char buf[8192];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || static_cast<long>(content->size()) + n > maxBytes) {
            close(fd);
            return -1;
        }
        content->append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return 0;
}

int SplitPath(const char* path, char* drive, char* directory, char* fileName) {
    if (!path) return -1;
    const char* rest = path;
    if (path[0] && path[1] == ':') rest = path + 2;
    const char* lastSep = nullptr;
    for (const char* p = rest; *p; ++p)
        if (IsSeparator(*p)) lastSep = p;
    const char* name = lastSep ? lastSep + 1 : rest;
    if (drive) {
        size_t n = static_cast<size_t>(rest - path);
        std::memcpy(drive, path, n);
        drive[n] = '\0';
    }
    if (directory) {
        size_t n = static_cast<size_t>(name - rest);
        std::memcpy(directory, rest, n);
        directory[n] = '\0';
    }
    if (fileName) std::strcpy(fileName, name);
    return 0;
}

int GetDir(char* directory) {
    if (!directory || !getcwd(directory, MAX_PATHNAME_LEN)) return -1;
    return 0;
}

int SetDir(const char* directory) {
    if (!directory) return -1;
    return chdir(sysimpl::MapPath(directory).c_str()) == 0 ? 0 : -1;
}

int MakeDir(const char* directory) {
    if (!directory) return -1;
    return mkdir(sysimpl::MapPath(directory).c_str(), 0755) == 0 ? 0 : -1;
}

int GetProjectDir(char* directory) {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return -1;
    exe[n] = '\0';
    char* slash = std::strrchr(exe, '/');
    if (!slash) return -1;
    *(slash == exe ? slash + 1 : slash) = '\0';
    return CopyOut(exe, directory, MAX_PATHNAME_LEN);
}

// A file beside the program comes first; an installed program (<prefix>/bin) finds its
// data files in <prefix>/share/ktr218user instead.
int GetFullPathFromProject(const char* fileName, char* fullPath) {
    char dir[MAX_PATHNAME_LEN];
    if (!fileName || !fullPath || GetProjectDir(dir) != 0) return -1;
    std::string full = sysimpl::ResolveUnder(dir, fileName);
    const std::string shared = InstalledDataDir(dir);
    if (!Exists(full) && !shared.empty()) {
        std::string installed = sysimpl::ResolveUnder(shared, fileName);
        if (Exists(installed)) full = installed;
    }
    if (CopyOut(full, fullPath, MAX_PATHNAME_LEN) != 0) return -1;
    return Exists(full) ? 0 : -1;
}
