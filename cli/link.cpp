// The link options of `orlix` and opening the link with them.

#include "cli/commands.h"

#include "orlix/link/config.h"
#include "orlix/link/frame.h"
#include "orlix/link/transport.h"
#include "platform/notice.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

struct LinkOptions {
    int com = 0;
    std::string device;
    std::string tcp; // HOST:PORT
    int ownAddress = 113;
    double timeout = 0.5;
    double tcpTimeout = 500;
    CLI::Option* ownAddressOption = nullptr;
    CLI::Option* timeoutOption = nullptr;
    CLI::Option* tcpTimeoutOption = nullptr;
} options;

std::string lastMessage; // what the library reported: the command line tells it instead

void KeepMessage(const char*, const char* text) {
    lastMessage = text;
}

// A device path is reached as a COM port of its own: ORLIX_COM<N> for an N nobody set.
int PortForDevice(const std::string& path) {
    for (int port = 100; port >= 1; --port) {
        std::string name = "ORLIX_COM" + std::to_string(port);
        if (!std::getenv(name.c_str())) {
            setenv(name.c_str(), path.c_str(), 1);
            return port;
        }
    }
    return 0;
}

int SplitHostPort(const std::string& text, std::string* host, int* port) {
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return -1;
    char* end = nullptr;
    long value = std::strtol(text.c_str() + colon + 1, &end, 10);
    if (colon + 1 == text.size() || *end != '\0' || value < 1 || value > 65535) return -1;
    *host = text.substr(0, colon);
    *port = static_cast<int>(value);
    return 0;
}

// The settings from the options; ORLIX_OK, or ORLIX_BAD_ARGUMENT for a bad value.
int ApplyOptions(void) {
    bool explicitLink = options.com > 0 || !options.device.empty() || !options.tcp.empty();
    if (!explicitLink) {
        Orlix_OdczytajZbiorKonfig(); // no file: the defaults
    } else if (!options.tcp.empty()) {
        std::string host;
        int port = 0;
        if (SplitHostPort(options.tcp, &host, &port) != 0 ||
            host.size() >= sizeof NazwaServeraOrlixTCP) {
            std::cerr << "orlix: --tcp wants HOST:PORT, not \"" << options.tcp << "\"\n";
            return ORLIX_BAD_ARGUMENT;
        }
        TypLacza = ORLIX_LINK_TCP;
        std::snprintf(NazwaServeraOrlixTCP, sizeof NazwaServeraOrlixTCP, "%s", host.c_str());
        NrPortuTCP = port;
    } else {
        TypLacza = ORLIX_LINK_SERIAL;
        NrZlaczaRS = options.device.empty() ? options.com : PortForDevice(options.device);
        if (NrZlaczaRS == 0) {
            std::cerr << "orlix: no free ORLIX_COM<N> for " << options.device << "\n";
            return ORLIX_BAD_ARGUMENT;
        }
    }
    if (explicitLink || options.ownAddressOption->count() > 0)
        NrIdProg = static_cast<unsigned char>(options.ownAddress);
    if (explicitLink || options.timeoutOption->count() > 0) CzasOczekiwaniaRS = options.timeout;
    if (explicitLink || options.tcpTimeoutOption->count() > 0) TCPIP_TimeOut = options.tcpTimeout;
    return ORLIX_OK;
}

// ORLIX_OK, or the exit status after one line on stderr: a link that does not open counts
// as a transport error.
int OpenLink(void) {
    if (ApplyOptions() != ORLIX_OK) return ORLIX_BAD_ARGUMENT;
    SetNoticeHooks({KeepMessage, nullptr});
    if (Orlix_IniZlacze(0) != 0) {
        std::cerr << "orlix: cannot open the link";
        if (!lastMessage.empty()) std::cerr << ": " << lastMessage;
        std::cerr << "\n";
        return ORLIX_SEND_ERROR;
    }
    std::atexit([] { Orlix_ZamZlacze(); });
    return ORLIX_OK;
}

// An instrument's status is told as such, even when it is 1, 2 or 3; every other code by
// the library's own text.
int Finish(const char* command, int result) {
    if (result == ORLIX_OK) return result;
    std::cerr << "orlix: " << command << ": ";
    if (Orlix_WynikJestStatusem(result))
        std::cerr << "instrument status " << result << "\n";
    else
        std::cerr << Orlix_TekstWyniku(ORLIX_CODE_RESULT, result) << "\n";
    return result;
}

} // namespace

void AddLinkOptions(CLI::App& app) {
    auto* com = app.add_option("--com", options.com, "Serial port number N (COMN)")
                    ->check(CLI::Range(1, 100));
    auto* device =
        app.add_option("--device", options.device, "Serial device path, e.g. /dev/ttyUSB0")
            ->excludes(com);
    app.add_option("--tcp", options.tcp, "Orlix TCP relay server HOST:PORT")
        ->excludes(com)
        ->excludes(device);
    options.ownAddressOption =
        app.add_option("--own-address", options.ownAddress, "The program's own Orlix address")
            ->check(CLI::Range(0, 255))
            ->default_val(113);
    options.timeoutOption =
        app.add_option("--timeout", options.timeout, "Serial time-out in seconds")
            ->check(CLI::Range(0.05, 5.0))
            ->default_val(0.5);
    options.tcpTimeoutOption =
        app.add_option("--tcp-timeout", options.tcpTimeout, "TCP read/write time-out in ms")
            ->check(CLI::Range(5.0, 3600000.0))
            ->default_val(500);
    app.footer("Without --com, --device or --tcp the link settings come from the link "
               "configuration file (C:\\Orlix.Kfg under $ORLIX_PREFIX).\n");
}

int RunOnLink(const char* name, int (*command)(void)) {
    int result = OpenLink();
    if (result != ORLIX_OK) return result;
    Orlix_StatusOdpowiedzi = ORLIX_STATUS_NONE; // a result before any exchange is no status
    return Finish(name, command());
}
