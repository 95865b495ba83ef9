// Windows: files and directories over Win32 with UTF-8 paths, which are the machine's own
// (no mapping). Files are binary: a line written ends in CR LF, the machine's line end, and
// reading takes LF or CR LF.
#include "platform/files.h"
#include "platform/sys/pathmatch.h"
#include "platform/sys/win/waits_win.h"

#include <windows.h>
// files.h names two services as Win32 does; here they are the system's own.
#undef DeleteFile

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <string>

namespace {

using sysimpl::CopyOut;
using sysimpl::IsSeparator;

enum { kMaxFiles = 64 };

struct OpenedFile {
    FILE* fp;
    bool written;
};
OpenedFile g_files[kMaxFiles]; // handle = index; 0 stays unused

OpenedFile* FileOf(int handle) {
    if (handle <= 0 || handle >= kMaxFiles || !g_files[handle].fp) return nullptr;
    return &g_files[handle];
}

int FreeSlot() {
    for (int i = 1; i < kMaxFiles; ++i)
        if (!g_files[i].fp) return i;
    return -1;
}

bool ValidOpenArgs(const char* path, int mode, int action) {
    return path && *path && mode >= VAL_READ_WRITE && mode <= VAL_WRITE_ONLY &&
           action >= VAL_TRUNCATE && action <= VAL_OPEN_AS_IS;
}

// Opens a regular file only: a device, a pipe or a directory is refused at once. A file
// opened for writing is created when missing, and a link in its place is opened as itself
// (and so refused), never followed.
HANDLE OpenRegular(const std::string& path, DWORD access, DWORD disposition, DWORD flags) {
    HANDLE h = CreateFileW(sysimpl::Wide(path.c_str()).c_str(), access,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return h;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        CloseHandle(h);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

const char* StdioMode(int mode, int action) {
    if (mode == VAL_READ_ONLY) return "rb";
    if (mode == VAL_WRITE_ONLY) return action == VAL_APPEND ? "ab" : "wb";
    return action == VAL_APPEND ? "a+b" : "r+b";
}

// The C run-time's stream over an open handle, or nullptr (the handle is then closed).
FILE* StreamOf(HANDLE h, int mode, int action) {
    int flags = _O_BINARY;
    if (mode == VAL_READ_ONLY) flags |= _O_RDONLY;
    if (action == VAL_APPEND && mode != VAL_READ_ONLY) flags |= _O_APPEND;
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags);
    if (fd < 0) {
        CloseHandle(h);
        return nullptr;
    }
    FILE* fp = _fdopen(fd, StdioMode(mode, action));
    if (!fp) _close(fd);
    return fp;
}

bool Exists(const std::string& path) {
    return GetFileAttributesW(sysimpl::Wide(path.c_str()).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// ---- atomic replacement -----------------------------------------------------------------
// The temporary file of a replacement is ".<name>.<writer's pid>.<16 hex digits>.tmp"
// beside the file it replaces.

bool WriterGone(unsigned long pid) {
    if (pid == GetCurrentProcessId()) return false;
    HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!p) return GetLastError() == ERROR_INVALID_PARAMETER; // no such process
    bool ended = WaitForSingleObject(p, 0) == WAIT_OBJECT_0;
    CloseHandle(p);
    return ended;
}

// The pid of the writer of a temporary file of `name`, or 0 when entry is none.
unsigned long TempWriter(const std::string& entry, const std::string& name) {
    const std::string start = "." + name + ".";
    if (entry.size() <= start.size() + 4 || entry.compare(0, start.size(), start) != 0 ||
        entry.compare(entry.size() - 4, 4, ".tmp") != 0)
        return 0;
    unsigned long pid = 0;
    char hex[17];
    int used = 0;
    if (std::sscanf(entry.c_str() + start.size(), "%9lu.%16[0-9a-f]%n", &pid, hex, &used) != 2 ||
        std::strlen(hex) != 16 || start.size() + static_cast<size_t>(used) + 4 != entry.size())
        return 0;
    return pid;
}

// Removes the temporary files of `name` whose writers are gone. A link among them is
// removed itself, never what it points at.
void RemoveStaleTemps(const std::string& dir, const std::string& name) {
    WIN32_FIND_DATAW found;
    const std::string pattern = dir + "\\." + name + ".*.tmp";
    HANDLE find = FindFirstFileW(sysimpl::Wide(pattern.c_str()).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::string entry = sysimpl::Utf8(found.cFileName);
        unsigned long pid = TempWriter(entry, name);
        if (pid > 0 && WriterGone(pid))
            DeleteFileW(sysimpl::Wide((dir + "\\" + entry).c_str()).c_str());
    } while (FindNextFileW(find, &found));
    FindClose(find);
}

unsigned long long RandomBits() {
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    static unsigned long long counter = 0;
    return static_cast<unsigned long long>(count.QuadPart) * 0x9E3779B97F4A7C15ull ^
           (++counter * 0xBF58476D1CE4E5B9ull) ^ GetCurrentProcessId();
}

// A new temporary file: CREATE_NEW fails on anything already there, a link included.
HANDLE CreateTemp(const std::string& dir, const std::string& name, std::string* temp) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        char unique[64];
        std::snprintf(unique, sizeof unique, ".%lu.%016llx.tmp", GetCurrentProcessId(),
                      RandomBits());
        *temp = dir + "\\." + name + unique;
        HANDLE h = CreateFileW(sysimpl::Wide(temp->c_str()).c_str(), GENERIC_WRITE, 0, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
    }
    return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE h, const char* data, size_t count) {
    while (count > 0) {
        DWORD chunk = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
        DWORD done = 0;
        if (!::WriteFile(h, data, chunk, &done, nullptr) || done == 0) return false;
        data += done;
        count -= done;
    }
    return true;
}

// The folder of a path ("." when it has none) and its last name.
void SplitLast(const std::string& path, std::string* dir, std::string* name) {
    size_t sep = path.find_last_of("\\/");
    *dir = sep == std::string::npos ? "." : path.substr(0, sep == 0 ? 1 : sep);
    if (sep == 2 && path.size() > 1 && path[1] == ':') *dir = path.substr(0, 3); // "C:\"
    *name = sep == std::string::npos ? path : path.substr(sep + 1);
}

} // namespace

int CVI_OpenFile(const char* path, int mode, int action, int /*type*/) {
    if (!ValidOpenArgs(path, mode, action)) return -1;
    int slot = FreeSlot();
    if (slot < 0) return -1;
    HANDLE h;
    if (mode == VAL_READ_ONLY) {
        h = OpenRegular(path, GENERIC_READ, OPEN_EXISTING, 0);
    } else {
        DWORD access = GENERIC_WRITE | (mode == VAL_READ_WRITE ? GENERIC_READ : 0);
        h = OpenRegular(path, access, OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT);
        if (h != INVALID_HANDLE_VALUE && action == VAL_TRUNCATE && !SetEndOfFile(h)) {
            CloseHandle(h);
            h = INVALID_HANDLE_VALUE;
        }
    }
    if (h == INVALID_HANDLE_VALUE) return -1;
    FILE* fp = StreamOf(h, mode, action);
    if (!fp) return -1;
    g_files[slot] = {fp, false};
    return slot;
}

int CVI_CloseFile(int handle) {
    OpenedFile* f = FileOf(handle);
    if (!f) return -1;
    bool ok = true;
    if (f->written)
        ok = fflush(f->fp) == 0 &&
             FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f->fp))));
    ok = fclose(f->fp) == 0 && ok;
    *f = {nullptr, false};
    return ok ? 0 : -1;
}

// A CR directly before the LF belongs to the line end; a longer line is cut and the
// rest of it skipped.
int ReadLine(int handle, char* buffer, int maxChars) {
    OpenedFile* f = FileOf(handle);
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
    OpenedFile* f = FileOf(handle);
    if (!f || !buffer || count < 0) return -1;
    f->written = true;
    size_t n = fwrite(buffer, 1, static_cast<size_t>(count), f->fp);
    return n == static_cast<size_t>(count) ? count : -1;
}

int WriteLine(int handle, const char* buffer, int count) {
    if (WriteFile(handle, buffer, count) < 0) return -1;
    return WriteFile(handle, "\r\n", 2) < 0 ? -1 : count + 2;
}

long SetFilePtr(int handle, long offset, int origin) {
    OpenedFile* f = FileOf(handle);
    if (!f || origin < VAL_ABS || origin > VAL_END) return -1;
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (fseek(f->fp, offset, whence[origin]) != 0) return -1;
    return ftell(f->fp);
}

int GetFileInfo(const char* path, long* size) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!path || !GetFileAttributesExW(sysimpl::Wide(path).c_str(), GetFileExInfoStandard, &data)) {
        if (size) *size = 0;
        return 0;
    }
    if (size) *size = static_cast<long>(data.nFileSizeLow);
    return 1;
}

int FileExists(const char* path, long* size) {
    return GetFileInfo(path, size);
}

int DeleteFile(const char* path) {
    if (!path) return -1;
    return DeleteFileW(sysimpl::Wide(path).c_str()) ? 0 : -1;
}

// MoveFileEx replaces the target in one step: a reader sees the old or the new file.
int RenameFile(const char* from, const char* to) {
    if (!from || !to) return -1;
    return MoveFileExW(sysimpl::Wide(from).c_str(), sysimpl::Wide(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : -1;
}

int ReplaceFileContents(const char* path, const char* data, int count) {
    if (!path || !*path || count < 0 || (!data && count > 0)) return -1;
    std::string dir, name;
    SplitLast(path, &dir, &name);
    if (name.empty()) return -1;
    RemoveStaleTemps(dir, name);
    std::string temp;
    HANDLE h = CreateTemp(dir, name, &temp);
    if (h == INVALID_HANDLE_VALUE) return -1;
    bool ok = WriteAll(h, data, static_cast<size_t>(count)) && FlushFileBuffers(h);
    ok = CloseHandle(h) && ok;
    if (ok && MoveFileExW(sysimpl::Wide(temp.c_str()).c_str(), sysimpl::Wide(path).c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    DeleteFileW(sysimpl::Wide(temp.c_str()).c_str());
    return -1;
}

int ReadFileContents(const char* path, std::string* content, long maxBytes) {
    if (!path || !*path || !content) return -1;
    HANDLE h = OpenRegular(path, GENERIC_READ, OPEN_EXISTING, 0);
    if (h == INVALID_HANDLE_VALUE) return -1;
    content->clear();
    char buf[8192];
    DWORD n = 0;
    bool ok = true;
    while ((ok = ::ReadFile(h, buf, sizeof buf, &n, nullptr)) && n > 0) {
        if (static_cast<long>(content->size()) + static_cast<long>(n) > maxBytes) {
            ok = false;
            break;
        }
        content->append(buf, n);
    }
    CloseHandle(h);
    return ok ? 0 : -1;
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
    wchar_t wide[MAX_PATHNAME_LEN];
    DWORD n = GetCurrentDirectoryW(MAX_PATHNAME_LEN, wide);
    if (!directory || n == 0 || n >= MAX_PATHNAME_LEN) return -1;
    return CopyOut(sysimpl::Utf8(wide), directory, MAX_PATHNAME_LEN);
}

int SetDir(const char* directory) {
    if (!directory) return -1;
    return SetCurrentDirectoryW(sysimpl::Wide(directory).c_str()) ? 0 : -1;
}

int MakeDir(const char* directory) {
    if (!directory) return -1;
    return CreateDirectoryW(sysimpl::Wide(directory).c_str(), nullptr) ? 0 : -1;
}

int GetProjectDir(char* directory) {
    wchar_t exe[32768];
    DWORD n = GetModuleFileNameW(nullptr, exe, sizeof exe / sizeof exe[0]);
    if (n == 0 || n >= sizeof exe / sizeof exe[0]) return -1;
    std::string path = sysimpl::Utf8(exe);
    size_t sep = path.find_last_of("\\/");
    if (sep == std::string::npos) return -1;
    path.resize(sep == 2 && path[1] == ':' ? 3 : sep); // a program at a drive's root: "C:\"
    return CopyOut(path, directory, MAX_PATHNAME_LEN);
}

// The program's data files lie beside it.
int GetFullPathFromProject(const char* fileName, char* fullPath) {
    char dir[MAX_PATHNAME_LEN];
    if (!fileName || !fullPath || GetProjectDir(dir) != 0) return -1;
    std::string full = sysimpl::ResolveUnder(dir, fileName);
    if (CopyOut(full, fullPath, MAX_PATHNAME_LEN) != 0) return -1;
    return Exists(full) ? 0 : -1;
}
