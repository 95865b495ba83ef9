// The link options of `orlix` and the link settings they give.

#include "cli/commands.h"

#include "cli/args.h"

#include "orlix/link/config.h"
#include "orlix/link/result.h"
#include "orlix/link/transport.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

// The values the link options are parsed into. The Option pointers let ApplyLinkOptions tell a
// value given on the command line from its default, because both land in the same field.
struct LinkOptions {
    int com = 0;
    std::string device;
    std::string tcp; // HOST:PORT
    int ownAddress = 113;
    double timeout = 0.5;
    // Milliseconds, while timeout is in seconds.
    double tcpTimeout = 500;
    CLI::Option* ownAddressOption = nullptr;
    CLI::Option* timeoutOption = nullptr;
    CLI::Option* tcpTimeoutOption = nullptr;
} options;

// A device path is reached as a COM port of its own: ORLIX_COM<N> for an N nobody set.
int PortForDevice(const std::string& path) {
    // Tries ORLIX_COM100 first and counts down. If ORLIX_COM100 is set and ORLIX_COM99 is not,
    // ORLIX_COM99 is set to the path and 99 is returned. It returns 0 when all 100 are set.
    for (int port = 100; port >= 1; --port) {
        std::string name = "ORLIX_COM" + std::to_string(port);
        if (!std::getenv(name.c_str())) {
            setenv(name.c_str(), path.c_str(), 1);
            return port;
        }
    }
    return 0;
}

} // namespace

// Empty when --device was not given. The pointer holds only while options.device is unchanged.
const char* LinkDeviceOption(void) {
    return options.device.c_str();
}

// Without --com, --device or --tcp the link configuration file gives the settings (its
// defaults when there is none); the options given override them.
int ApplyLinkOptions(OrlixLinkSettings* s) {
    bool explicitLink = options.com > 0 || !options.device.empty() || !options.tcp.empty();
    // The configuration file is read only when no link option was given. The next call runs in
    // both cases, so *s starts from it before any fields are overridden.
    if (!explicitLink) Orlix_OdczytajZbiorKonfig(); // no file: the defaults
    Orlix_UstawieniaZKonfiguracji(s);
    if (!options.tcp.empty()) {
        std::string host;
        int port = 0;
        // The HostPort check already rejected bad text at parse time, so the result is not checked
        // here.
        SplitHostPort(options.tcp, &host, &port); // checked while parsing
        s->type = ORLIX_LINK_TCP;
        // snprintf cuts the host to the buffer and always ends it with a terminator.
        std::snprintf(s->host, sizeof s->host, "%s", host.c_str());
        s->tcpPort = port;
    } else if (explicitLink) {
        s->type = ORLIX_LINK_SERIAL;
        // --com and --device exclude each other. --com is range-checked to 1 to 100, so a port of
        // 0 can only come from PortForDevice.
        s->port = options.device.empty() ? options.com : PortForDevice(options.device);
        if (s->port == 0) {
            std::cerr << "orlix: no free ORLIX_COM<N> for " << Printable(options.device) << "\n";
            return ORLIX_BAD_ARGUMENT;
        }
    }
    // With an explicit link, all three values are written, defaults included (113, 0.5, 500), so
    // the file's values do not survive. Otherwise only options actually given override them. The
    // pointers are set by AddLinkOptions, which must run first.
    if (explicitLink || options.ownAddressOption->count() > 0)
        s->ownAddress = static_cast<unsigned char>(options.ownAddress);
    if (explicitLink || options.timeoutOption->count() > 0) s->timeout = options.timeout;
    if (explicitLink || options.tcpTimeoutOption->count() > 0) s->tcpTimeout = options.tcpTimeout;
    return ORLIX_OK;
}

void AddLinkOptions(CLI::App& app) {
    // The same 1 to 100 range as the ORLIX_COM<N> names that PortForDevice hands out.
    auto* com = app.add_option("--com", options.com, "Serial port number N (COMN)")
                    ->transform(IntInRange(1, 100));
    auto* device =
        app.add_option("--device", options.device, "Serial device path, e.g. /dev/ttyUSB0")
            ->excludes(com);
    app.add_option("--tcp", options.tcp, "Orlix TCP relay server HOST:PORT")
        ->check(HostPort(sizeof NazwaServeraOrlixTCP - 1))
        ->excludes(com)
        ->excludes(device);
    // These defaults repeat the struct's initial values, so the fields agree whether or not
    // parsing fills them.
    options.ownAddressOption =
        app.add_option("--own-address", options.ownAddress, "The program's own Orlix address")
            ->transform(IntInRange(0, 255))
            ->default_val(113);
    options.timeoutOption =
        app.add_option("--timeout", options.timeout, "Serial time-out in seconds")
            ->check(RealInRange(0.05, 5.0))
            ->default_val(0.5);
    options.tcpTimeoutOption =
        app.add_option("--tcp-timeout", options.tcpTimeout, "TCP read/write time-out in ms")
            ->check(RealInRange(5.0, 3600000.0))
            ->default_val(500);
    app.footer("Without --com, --device or --tcp the link settings come from the link "
               "configuration file (C:\\Orlix.Kfg under $ORLIX_PREFIX).\n");
}
