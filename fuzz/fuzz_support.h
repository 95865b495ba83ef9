#pragma once
// Shared by the fuzz targets: a scratch folder of the process (also its Windows prefix),
// and the input written into a file there for the parsers that read files.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// A folder of this process under /dev/shm (or $TMPDIR, /tmp); $ORLIX_PREFIX points at it.
inline const std::string& ScratchDir() {
    static const std::string dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : tmp ? tmp : "/tmp";
        std::string path = base + "/orlix-fuzz-" + std::to_string(getpid());
        mkdir(path.c_str(), 0700);
        mkdir((path + "/c").c_str(), 0700);
        setenv("ORLIX_PREFIX", path.c_str(), 1);
        return path;
    }();
    return dir;
}

// Writes the input to ScratchDir()/name (a path below it) and returns the file's host path.
inline std::string WriteScratchFile(const char* name, const uint8_t* data, size_t size) {
    std::string path = ScratchDir() + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size > 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}
