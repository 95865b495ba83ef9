// The texts of the library's codes, in one place.

#include "orlix/link/result.h"

#include "platform/rs232.h"

#include <cstdio>

namespace {

// Any code other than the five results, such as an instrument status of 7, falls through to the
// instrument's status text.
const char* ResultText(int code) {
    switch (code) {
    case ORLIX_OK:
        return "success";
    case ORLIX_BAD_ARGUMENT:
        return "bad argument";
    case ORLIX_SEND_ERROR:
        return "transport error while sending";
    case ORLIX_NO_REPLY:
        return "no reply or a bad reply";
    case ORLIX_CANCELLED:
        return "cancelled by the user";
    }
    return "the instrument's status";
}

// "the serial port is in use by another program (PID 1234, orlix)".
const char* InUseText() {
    // Static, so the formatted text outlives the call; each call rewrites it.
    static char text[160];
    char name[32];
    int pid = ComPortHolder(name, sizeof name);
    // A holder number of zero or below gives the text without the parenthesis.
    if (pid <= 0) return "the serial port is in use by another program";
    // The comma goes in only when a name came back: PID 1234 with an empty name gives "(PID
    // 1234)".
    std::snprintf(text, sizeof text, "the serial port is in use by another program (PID %d%s%s)",
                  pid, name[0] ? ", " : "", name);
    return text;
}

const char* SerialErrorText(int code) {
    switch (code) {
    case RS232_PORT_IN_USE:
        return InUseText();
    case RS232_BAD_PORT_NUMBER:
        return "bad serial port number";
    case RS232_PORT_NOT_OPEN:
        return "serial port not open";
    case RS232_CANNOT_OPEN:
        return "cannot open the serial port";
    case RS232_ACCESS_DENIED: // serial devices belong to the group dialout on Debian
        return "no permission to open the serial port: the user must be in the group dialout "
               "(sudo adduser USER dialout, then log in again)";
    case RS232_BAD_PARAMETER:
        return "bad serial port parameter";
    case RS232_WRITE_FAILED:
        return "serial write failed";
    case RS232_READ_FAILED:
        return "serial read failed";
    }
    return "serial port error";
}

const char* LinkErrorText(int code) {
    if (code == ORLIX_ERR_NONE) return "no error";
    if (code == ORLIX_ERR_TIMEOUT) return "time-out";
    // Negative codes other than the time-out are serial-port errors; any positive code, such as 5,
    // is the relay's.
    return code < 0 ? SerialErrorText(code) : "error reported by the TCP relay";
}

const char* StatusText(int code) {
    if (code == ORLIX_STATUS_NONE) return "no reply header";
    // Any status that is neither -1 nor 0, such as 0x12, is reported as an instrument error.
    return code == 0 ? "success" : "error reported by the instrument";
}

} // namespace

// Tekst wyniku: the text of a code.
const char* Orlix_TekstWyniku(OrlixCodeFamily family, int code) {
    // A family value outside the three named ones gets "unknown code", so the result is never
    // null.
    switch (family) {
    case ORLIX_CODE_RESULT:
        return ResultText(code);
    case ORLIX_CODE_LINK_ERROR:
        return LinkErrorText(code);
    case ORLIX_CODE_STATUS:
        return StatusText(code);
    }
    return "unknown code";
}
