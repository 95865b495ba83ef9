// Windows: line-append files. The handle appends (FILE_APPEND_DATA), so each line lands at
// the end in one write; a line cut short is cut off again through a handle that may write.
#include "platform/append_file.h"
#include "platform/sys/win/waits_win.h"

#include <windows.h>

#include <cstring>
#include <string>

namespace {

enum { kMaxFiles = 64 };

// A slot is free while h is INVALID_HANDLE_VALUE; path is kept so that AppendToFile can reopen the
// file to cut back a short write.
struct AppendFile {
    HANDLE h = INVALID_HANDLE_VALUE;
    std::wstring path;
};
AppendFile g_files[kMaxFiles]; // handle = index

AppendFile* FileOf(int handle) {
    if (handle < 0 || handle >= kMaxFiles || g_files[handle].h == INVALID_HANDLE_VALUE)
        return nullptr;
    return &g_files[handle];
}

// A second handle with read and write access, used only to truncate; all three sharing modes let
// it open while the append handle is open, and FILE_FLAG_OPEN_REPARSE_POINT opens a link as
// itself, which CutPartialLine then refuses.
HANDLE OpenForCut(const std::wstring& path, DWORD disposition) {
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool ReadAt(HANDLE h, long long at, char* buffer, DWORD count) {
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(at);
    o.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD done = 0;
    // The offset comes through OVERLAPPED, so no file pointer moves; any read shorter than count
    // fails.
    return ReadFile(h, buffer, count, &done, &o) && done == count;
}

// The size up to and including the last line end (0 when there is none), or -1.
long long LastLineEnd(HANDLE h, long long size) {
    char chunk[4096];
    long long end = size;
    // Scans backwards 4096 bytes at a time: for size 10000 the chunks are 5904..10000, 1808..5904
    // and 0..1808, and the result is the offset just past the last LF.
    while (end > 0) {
        long long start = end > static_cast<long long>(sizeof chunk) ? end - sizeof chunk : 0;
        DWORD n = static_cast<DWORD>(end - start);
        if (!ReadAt(h, start, chunk, n)) return -1;
        for (DWORD i = n; i > 0; --i)
            if (chunk[i - 1] == '\n') return start + i;
        end = start;
    }
    return 0;
}

bool TruncateTo(HANDLE h, long long size) {
    LARGE_INTEGER at;
    at.QuadPart = size;
    return SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
}

// Cuts a partial last line off a regular file; the size that is left, or -1.
long long CutPartialLine(HANDLE h) {
    LARGE_INTEGER size;
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &size)) return -1;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return -1;
    // An empty file and a file ending in LF need no cut.
    if (size.QuadPart == 0) return 0;
    char last = 0;
    if (!ReadAt(h, size.QuadPart - 1, &last, 1)) return -1;
    if (last == '\n') return size.QuadPart;
    long long keep = LastLineEnd(h, size.QuadPart);
    // "ab\ncd" (size 5) keeps 3 bytes, cutting "cd".
    if (keep < 0 || !TruncateTo(h, keep)) return -1;
    return keep;
}

int FreeSlot() {
    for (int i = 0; i < kMaxFiles; ++i)
        if (g_files[i].h == INVALID_HANDLE_VALUE) return i;
    return -1;
}

} // namespace

int OpenAppendFile(const char* path, long* size) {
    if (!path || !*path) return -1;
    int slot = FreeSlot();
    if (slot < 0) return -1;
    std::wstring wide = sysimpl::Wide(path);
    // OPEN_ALWAYS creates a missing file, which then reports size 0; the cut handle is closed
    // before the append handle opens.
    HANDLE cut = OpenForCut(wide, OPEN_ALWAYS);
    if (cut == INVALID_HANDLE_VALUE) return -1;
    long long kept = CutPartialLine(cut);
    CloseHandle(cut);
    if (kept < 0) return -1;
    // With FILE_APPEND_DATA and no FILE_WRITE_DATA, every write goes to the current end of the
    // file.
    HANDLE h =
        CreateFileW(wide.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    g_files[slot].h = h;
    g_files[slot].path = wide;
    // The size reported is what the cut left, narrowed to long.
    if (size) *size = static_cast<long>(kept);
    return slot;
}

// A write cut short (a full disk) is taken back, so that the next line starts a line.
int AppendToFile(int handle, const char* data, int count) {
    AppendFile* f = FileOf(handle);
    if (!f || count < 0 || (!data && count > 0)) return -1;
    DWORD done = 0;
    if (WriteFile(f->h, data, static_cast<DWORD>(count), &done, nullptr) &&
        done == static_cast<DWORD>(count))
        return 0;
    // Only the bytes that went out are cut from the current end: a file that grew to 100 bytes
    // with 7 of 10 written is cut back to 93. The call returns -1 whether or not the cut succeeds.
    if (done > 0) {
        HANDLE cut = OpenForCut(f->path, OPEN_EXISTING);
        LARGE_INTEGER size;
        if (cut == INVALID_HANDLE_VALUE) return -1;
        if (GetFileSizeEx(cut, &size) && size.QuadPart >= done)
            TruncateTo(cut, size.QuadPart - done);
        CloseHandle(cut);
    }
    return -1;
}

int SyncAppendFile(int handle) {
    AppendFile* f = FileOf(handle);
    // A bad handle and a failed flush both give -1.
    return f && FlushFileBuffers(f->h) ? 0 : -1;
}

int CloseAppendFile(int handle) {
    AppendFile* f = FileOf(handle);
    if (!f) return -1;
    bool ok = CloseHandle(f->h);
    // The slot is freed even when CloseHandle fails, so FreeSlot can hand it out again.
    f->h = INVALID_HANDLE_VALUE;
    f->path.clear();
    return ok ? 0 : -1;
}
