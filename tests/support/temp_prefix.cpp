/*
 * Helpers for tests: a monotonic clock, whole-file reads and writes, an environment variable
 * restored at scope exit, a temporary folder removed at scope exit, and a per-test prefix that
 * maps Windows paths to host paths. TempPrefix creates its folder before setting ORLIX_PREFIX to
 * it, because dir_ is declared before env_. On destruction the variable is restored first and the
 * folder removed after.
 */
#include "support/temp_prefix.h"

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <vector>

double monotonicSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::filesystem::path WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

ScopedEnv::ScopedEnv(const char* name) : name_(name) {
    if (const char* old = std::getenv(name)) {
        had_ = true;
        old_ = old;
    }
}

// Delegating first records the old value before it is changed.
ScopedEnv::ScopedEnv(const char* name, const char* value) : ScopedEnv(name) {
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (had_)
        setenv(name_.c_str(), old_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/orlix-test-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so the pattern is copied to a writable, NUL-ended
    // buffer; on failure path_ stays empty and the destructor removes nothing.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) != nullptr) path_ = buf.data();
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    std::error_code ec;
    // The error_code form reports failure in ec instead of throwing from the destructor.
    std::filesystem::remove_all(path_, ec);
}

TempPrefix::TempPrefix() : env_("ORLIX_PREFIX", dir_.path().c_str()) {}

std::filesystem::path TempPrefix::host(const std::string& windowsPath) const {
    std::string rest = windowsPath;
    std::string drive = "c";
    if (rest.size() >= 2 && rest[1] == ':') {
        drive =
            std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(rest[0]))));
        rest.erase(0, 2);
    }
    std::filesystem::path p = path() / drive;
    std::size_t start = 0;
    // For "C:\ProgramData\x.kfg" the drive is c and the loop appends ProgramData, then x.kfg.
    // Empty pieces from doubled or leading separators are skipped, and the <= lets the piece after
    // the last separator be taken.
    while (start <= rest.size()) {
        std::size_t end = rest.find_first_of("\\/", start);
        if (end == std::string::npos) end = rest.size();
        if (end > start) p /= rest.substr(start, end - start);
        start = end + 1;
    }
    return p;
}

std::filesystem::path TempPrefix::write(const std::string& windowsPath,
                                        const std::string& bytes) const {
    return WriteFile(host(windowsPath), bytes);
}

std::string TempPrefix::read(const std::string& windowsPath) const {
    return ReadFile(host(windowsPath));
}

std::filesystem::path TempPrefix::mkdir(const std::string& windowsPath) const {
    std::filesystem::path p = host(windowsPath);
    std::filesystem::create_directories(p);
    return p;
}
