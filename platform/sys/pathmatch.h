#pragma once
// Host-side path helpers shared by the file and path services.
#include <cstring>
#include <string>
#include <vector>

namespace sysimpl {

// A Windows path separates its components with either slash.
inline bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// The components of a path, the empty ones (doubled separators) left out.
inline std::vector<std::string> SplitComponents(const char* path) {
    std::vector<std::string> parts;
    std::string cur;
    for (const char* p = path; *p; ++p) {
        if (!IsSeparator(*p)) {
            cur += *p;
        } else if (!cur.empty()) {
            parts.push_back(cur);
            cur.clear();
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

// Copies a path with its NUL into out (size bytes): -1, and nothing copied, when it does
// not fit.
inline int CopyOut(const std::string& s, char* out, int size) {
    if (!out || static_cast<int>(s.size()) >= size) return -1;
    std::memcpy(out, s.c_str(), s.size() + 1);
    return 0;
}

// Appends the components of `rest` ("\" or "/" separated) to `base`, each one matched
// against the existing entries without regard to letter case. A component that does not
// exist keeps its name as given, and so does everything after it. A trailing separator
// in `rest` is kept. "." is dropped; ".." takes back the name before it and stops at
// `base` (a relative path, with an empty base, keeps a leading "..").
std::string ResolveUnder(const std::string& base, const char* rest);

// Maps a Windows or host path to a host path (no length limit).
std::string MapPath(const char* path);

} // namespace sysimpl
