#pragma once
// The link of this process opened on orlix-sim (or a peer in its place) over a wire, with a
// settings object as the program builds one: the pseudo-terminal, with or without echo, as
// COM<com> (through $ORLIX_COM<com>), or the relay at 127.0.0.1.
//
//   SimProcess sim({"--pty", dir.file("com"), "--echo"});
//   ASSERT_EQ(OpenSimLink(Wire::PtyEcho, sim), "");
//   ...
//   Orlix_ZamZlacze();
//
// Header only: test programs that do not link the Orlix library include none of it.
#include "orlix/link/config.h"
#include "orlix/link/transport.h"
#include "support/sim_process.h"
#include "support/wire.h"

#include <cstdio>
#include <cstdlib>
#include <string>

struct SimLinkOptions {
    double timeout = 0.5; // the serial time-out, seconds
    int com = 9;          // the COM number the pseudo-terminal gets
    unsigned char ownAddress = 113;
    double tcpTimeout = 500; // milliseconds
    bool checkEcho = true;   // a peer that echoes on its own (a modem) is not checked
};

// where: the pseudo-terminal's path (Pty, PtyEcho) or the relay's port (Tcp). "" when the
// link is open and, on a pseudo-terminal, its echo test found the wire's echo; else why not.
inline std::string OpenSimLink(Wire wire, const std::string& where, const SimLinkOptions& o = {}) {
    OrlixLinkSettings s = {};
    s.timeout = o.timeout;
    s.ownAddress = o.ownAddress;
    s.tcpTimeout = o.tcpTimeout;
    s.port = o.com; // the connector setting holds even over the relay (NOP checks it)
    if (wire == Wire::Tcp) {
        s.type = ORLIX_LINK_TCP;
        s.tcpPort = std::atoi(where.c_str());
        std::snprintf(s.host, sizeof s.host, "127.0.0.1");
        Orlix_JestEcho = 0; // only a serial open tests for an echo
    } else {
        setenv(("ORLIX_COM" + std::to_string(o.com)).c_str(), where.c_str(), 1);
        s.type = ORLIX_LINK_SERIAL;
    }
    if (Orlix_OtworzLacze(&s) != 0) return "the link does not open on " + where;
    if (o.checkEcho && wire != Wire::Tcp && Orlix_JestEcho != (wire == Wire::PtyEcho ? 1 : 0))
        return "the echo test did not tell the line's echo";
    return "";
}

inline std::string OpenSimLink(Wire wire, const SimProcess& sim, const SimLinkOptions& o = {}) {
    return OpenSimLink(wire, wire == Wire::Tcp ? std::to_string(sim.tcpPort()) : sim.ptyPath(), o);
}

// orlix-sim's options for the wire: its pseudo-terminal at ptyPath (echoing for PtyEcho), or
// its relay on a free port; appended to args.
inline std::vector<std::string> SimWireArgs(Wire wire, const std::string& ptyPath,
                                            std::vector<std::string> args = {}) {
    if (wire == Wire::Tcp) {
        args.insert(args.end(), {"--tcp", "0"});
        return args;
    }
    args.insert(args.end(), {"--pty", ptyPath});
    if (wire == Wire::PtyEcho) args.push_back("--echo");
    return args;
}
