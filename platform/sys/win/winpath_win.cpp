// Windows: the system's paths are the machine's own. "C:\Orlix.Kfg" is that very file, a
// path without a drive is on the current drive, and COM<N> is the device \\.\COM<N>, unless
// $ORLIX_COM<N> names another device (as `orlix --device` does).
#include "platform/sys/pathmatch.h"
#include "platform/winpath.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using sysimpl::CopyOut;
using sysimpl::IsSeparator;
using sysimpl::SplitComponents;

} // namespace

namespace sysimpl {

// The file system matches names without regard to case itself: the names are joined as
// given. "." names nothing; ".." takes back a name but never climbs above base.
std::string ResolveUnder(const std::string& base, const char* rest) {
    std::vector<std::string> names;
    for (const std::string& part : SplitComponents(rest)) {
        if (part == ".") continue;
        if (part == ".." && !(base.empty() && (names.empty() || names.back() == ".."))) {
            if (!names.empty()) names.pop_back();
            continue;
        }
        names.push_back(part);
    }
    std::string out = base;
    for (const std::string& name : names) {
        if (!out.empty() && !IsSeparator(out.back())) out += '\\';
        out += name;
    }
    size_t len = std::strlen(rest);
    if (len > 0 && IsSeparator(rest[len - 1]) && (out.empty() || !IsSeparator(out.back())))
        out += '\\';
    return out;
}

std::string MapPath(const char* path) {
    return path ? std::string(path) : std::string();
}

} // namespace sysimpl

// The machine is its own prefix: the root of drive C.
int GetPrefixDir(char* hostPath, int size) {
    return CopyOut("C:\\", hostPath, size);
}

int MapWindowsPath(const char* path, char* hostPath, int size) {
    if (!path) return -1;
    return CopyOut(path, hostPath, size);
}

// \\.\COM<N> reaches every port, COM10 and above included.
int MapComPort(int port, char* device, int size) {
    if (port < 1) return -1;
    char var[32];
    std::snprintf(var, sizeof var, "ORLIX_COM%d", port);
    const char* env = std::getenv(var);
    if (env && *env) return CopyOut(env, device, size);
    return CopyOut("\\\\.\\COM" + std::to_string(port), device, size);
}
