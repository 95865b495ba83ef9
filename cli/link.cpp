// Opening the link for a command of `orlix` and telling how the command ended.

#include "cli/commands.h"

#include "cli/args.h"

#include "orlix/link/config.h"
#include "orlix/link/frame.h"
#include "orlix/link/transport.h"
#include "platform/files.h"
#include "platform/notice.h"
#include "platform/winpath.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

std::string lastMessage; // what the library reported: the command line tells it instead

void KeepMessage(const char*, const char* text) {
    lastMessage = text;
}

// Where a link that did not open was to go: the device given, the COM port and the device
// it stands for, or the relay.
std::string LinkPlace(const OrlixLinkSettings& s) {
    if (s.type == ORLIX_LINK_TCP)
        return "the relay " + std::string(s.host) + ":" + std::to_string(s.tcpPort);
    if (*LinkDeviceOption()) return LinkDeviceOption();
    char device[MAX_PATHNAME_LEN] = {};
    if (MapComPort(s.port, device, sizeof device) != 0) return "COM" + std::to_string(s.port);
    return "COM" + std::to_string(s.port) + " (" + device + ")";
}

// ORLIX_OK, or the exit status after one line on stderr: a link that does not open counts
// as a transport error. A command run inside another (through a modem connection) keeps the
// link that is open: opening it again would hang the modem up.
int OpenLink(void) {
    static bool open = false;
    if (open) return ORLIX_OK;
    OrlixLinkSettings settings;
    if (ApplyLinkOptions(&settings) != ORLIX_OK) return ORLIX_BAD_ARGUMENT;
    SetNoticeHooks({KeepMessage, nullptr});
    if (Orlix_OtworzLacze(&settings) != 0) {
        std::cerr << "orlix: cannot open the link on " << Printable(LinkPlace(settings));
        if (!lastMessage.empty())
            std::cerr << ": " << Printable(lastMessage);
        else if (Orlix_BladLacza != ORLIX_ERR_NONE) // a serial port says why it did not open
            std::cerr << ": " << Orlix_TekstWyniku(ORLIX_CODE_LINK_ERROR, Orlix_BladLacza);
        std::cerr << "\n";
        return ORLIX_SEND_ERROR;
    }
    std::atexit([] { Orlix_ZamZlacze(); });
    open = true;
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

int RunOnLink(const char* name, int (*command)(void)) {
    int result = OpenLink();
    if (result != ORLIX_OK) return result;
    Orlix_StatusOdpowiedzi = ORLIX_STATUS_NONE; // a result before any exchange is no status
    return Finish(name, command());
}
