// Windows: database files. The folders on the way and the file are made when missing.
#include "platform/store_file.h"
#include "platform/sys/win/waits_win.h"

#include <windows.h>

#include <cstring>
#include <string>

namespace {

// Every missing folder above the file, from the top down ("C:\" and "\\server\share\" are
// there already).
bool MakeFolders(const std::string& file) {
    for (size_t sep = file.find_first_of("\\/", 1); sep != std::string::npos;
         sep = file.find_first_of("\\/", sep + 1)) {
        const std::string dir = file.substr(0, sep);
        if (dir.size() == 2 && dir[1] == ':') continue;
        if (!CreateDirectoryW(sysimpl::Wide(dir.c_str()).c_str(), nullptr) &&
            GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_ACCESS_DENIED)
            return false;
    }
    return true;
}

bool CreateMissing(const std::string& file) {
    HANDLE h = CreateFileW(sysimpl::Wide(file.c_str()).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_EXISTS;
    CloseHandle(h);
    return true;
}

} // namespace

int PrepareStoreFile(const char* path, int readOnly, char* hostPath, int size) {
    if (!path || !*path || !hostPath || size <= 0) return -1;
    const std::string host = path;
    if (static_cast<int>(host.size()) >= size) return -1;
    std::memcpy(hostPath, host.c_str(), host.size() + 1);
    DWORD attributes = GetFileAttributesW(sysimpl::Wide(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ? -1 : 0;
    if (readOnly) return -1;
    return MakeFolders(host) && CreateMissing(host) ? 0 : -1;
}
