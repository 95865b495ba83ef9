// config-writer PATH: rewrites the application configuration file at PATH (a host path,
// its directory the data directory) again and again, switching both settings each time,
// until it is killed. Prints "ready" once the loop runs.
#include "app/app.h"
#include "vexa/sysinfo.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: config-writer PATH\n");
        return 2;
    }
    const char* slash = std::strrchr(argv[1], '/');
    if (!slash) return 2;
    std::snprintf(DataDir, sizeof DataDir, "%.*s", static_cast<int>(slash - argv[1]), argv[1]);
    std::printf("ready\n");
    std::fflush(stdout);
    for (unsigned i = 0;; ++i) {
        PollingInterval = i % 2 ? 12.5 : 1.0;
        TimeSource = static_cast<int>(i / 2 % 2);
        ZapiszZbiorKonfiguracyjny(argv[1]);
    }
}
