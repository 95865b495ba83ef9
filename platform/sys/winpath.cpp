// Windows paths, drives and COM ports mapped onto this host.
#include "platform/winpath.h"
#include "platform/sys/pathmatch.h"
#include "platform/text.h"

#include <QString>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using sysimpl::CopyOut;
using sysimpl::IsSeparator;
using sysimpl::SplitComponents;

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool IsAscii(const char* s) {
    for (; *s; ++s)
        if (static_cast<unsigned char>(*s) >= 0x80) return false;
    return true;
}

bool SameNameIgnoringCase(const char* a, const char* b) {
    if (IsAscii(a) && IsAscii(b)) return EqualsNoCase(a, b);
    return QString::fromUtf8(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

// The existing entry of `dir` that equals `name` without regard to case; when several
// do, the first in byte order, so the choice does not depend on the directory's order.
bool FindEntry(const std::string& dir, const std::string& name, std::string* found) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    bool any = false;
    while (dirent* e = readdir(d)) {
        if (!SameNameIgnoringCase(e->d_name, name.c_str())) continue;
        if (!any || std::strcmp(e->d_name, found->c_str()) < 0) *found = e->d_name;
        any = true;
    }
    closedir(d);
    return any;
}

std::string JoinPath(const std::string& base, const std::string& name) {
    if (base.empty()) return name;
    if (base.back() == '/') return base + name;
    return base + "/" + name;
}

std::string HomeDir() {
    const char* home = getenv("HOME");
    if (home && *home) return home;
    const passwd* pw = getpwuid(getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "/tmp";
}

std::string PrefixDir() {
    const char* prefix = getenv("ORLIX_PREFIX");
    if (prefix && *prefix) return prefix;
    const char* xdg = getenv("XDG_DATA_HOME");
    if (xdg && *xdg) return std::string(xdg) + "/orlix";
    return HomeDir() + "/.local/share/orlix";
}

// Every Windows machine has C:\ProgramData, where the maker's programs keep their shared
// data folder; a fresh prefix gets it the first time drive C is used.
void EnsureDriveC(const std::string& prefix) {
    static std::string done;
    if (done == prefix) return;
    const std::string full = prefix + "/c/ProgramData";
    for (size_t pos = full.find('/', 1);; pos = full.find('/', pos + 1)) {
        mkdir(full.substr(0, pos).c_str(), 0755);
        if (pos == std::string::npos) break;
    }
    done = prefix;
}

bool HasDriveLetter(const char* path) {
    return std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// A host path keeps its names as given; only "\" becomes "/".
std::string HostPath(const char* path) {
    std::string out = path;
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

} // namespace

namespace sysimpl {

// ".." climbs one name but never above base, as Windows stops at the drive's root; only a
// relative path (empty base) keeps the ".." it cannot take back. "." names nothing.
std::string ResolveUnder(const std::string& base, const char* rest) {
    std::vector<std::string> names;
    std::string out = base;
    bool matching = true;
    for (const std::string& part : SplitComponents(rest)) {
        if (part == ".") continue;
        if (part == ".." && !(base.empty() && (names.empty() || names.back() == ".."))) {
            if (!names.empty()) names.pop_back();
            out = base;
            for (const std::string& name : names)
                out = JoinPath(out, name);
            matching = true;
            continue;
        }
        std::string name = part;
        if (matching && part != ".." && !Exists(JoinPath(out, part))) {
            std::string found;
            if (FindEntry(out, part, &found))
                name = found;
            else
                matching = false;
        }
        names.push_back(name);
        out = JoinPath(out, name);
    }
    size_t len = std::strlen(rest);
    if (len > 0 && IsSeparator(rest[len - 1]) && (out.empty() || out.back() != '/')) out += '/';
    return out;
}

std::string MapPath(const char* path) {
    if (!path) return std::string();
    if (path[0] == '/') return HostPath(path);
    if (HasDriveLetter(path)) {
        char drive[2] = {static_cast<char>(std::tolower(static_cast<unsigned char>(path[0]))), 0};
        if (drive[0] == 'c') EnsureDriveC(PrefixDir());
        return ResolveUnder(PrefixDir() + "/" + drive, path + 2);
    }
    if (path[0] == '\\') {
        EnsureDriveC(PrefixDir());
        return ResolveUnder(PrefixDir() + "/c", path);
    }
    return ResolveUnder("", path);
}

} // namespace sysimpl

int GetPrefixDir(char* hostPath, int size) {
    return CopyOut(PrefixDir(), hostPath, size);
}

int MapWindowsPath(const char* path, char* hostPath, int size) {
    if (!path) return -1;
    return CopyOut(sysimpl::MapPath(path), hostPath, size);
}

int MapComPort(int port, char* device, int size) {
    if (port < 1) return -1;
    char var[32];
    std::snprintf(var, sizeof var, "ORLIX_COM%d", port);
    const char* env = getenv(var);
    if (env && *env) return CopyOut(env, device, size);
    std::string link = PrefixDir() + "/com" + std::to_string(port);
    if (Exists(link)) return CopyOut(link, device, size);
    return CopyOut("/dev/ttyS" + std::to_string(port - 1), device, size);
}
