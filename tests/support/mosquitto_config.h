#pragma once
// What every Mosquitto broker started by the tests and the benchmarks has in its
// configuration (POSIX only, no gtest, no Qt).
#include <pwd.h>
#include <string>
#include <unistd.h>

inline const char* MosquittoBinary() {
    return "/usr/sbin/mosquitto";
}

// A listener on 127.0.0.1:port, nothing kept on disk, and the broker kept as this user:
// run as root, it would drop to the user "mosquitto", who cannot read our files.
inline std::string MosquittoConfig(int port) {
    std::string config = "listener " + std::to_string(port) + " 127.0.0.1\npersistence false\n";
    if (const passwd* me = getpwuid(getuid())) config += std::string("user ") + me->pw_name + "\n";
    return config;
}
