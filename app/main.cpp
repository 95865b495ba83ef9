/*
 * Program entry point. It answers --help and --version by printing to standard output before any
 * window, link or file is touched. Any other command line goes whole to KTR218user_Main, whose
 * result becomes the exit status.
 */
#include "app/app.h"

#include <cstdio>
#include <cstring>

namespace {

// Printed unchanged by --help. Its description of the arguments, environment, files and exit codes
// should be kept in step with what ParseCommandLine and KTR218user_Main do.
const char kUsage[] =
    "Usage: KTR218user [port:N] [associate]\n"
    "User program for ZigBee Coordinator of Sampling Pump Module, model KTR218.\n"
    "\n"
    "Polls the record queue of a KTR218 coordinator (Orlix network address 40), lists\n"
    "every pump module that reports and shows each module on a preview screen, where its\n"
    "pump can be switched and its flow-rate set-point changed.\n"
    "\n"
    "Arguments:\n"
    "  port:N       open a direct serial link on COM port N (38400 baud, 8N1, time-out\n"
    "               0.1 s, own address 113) instead of the link of C:\\Orlix.Kfg\n"
    "  associate    (any argument containing the word) append the program's record to\n"
    "               the launcher's \"Orlix Programs Associates.kfg\" and end\n"
    "  --help       print this help and end\n"
    "  --version    print the version and end\n"
    "Other arguments are ignored.\n"
    "\n"
    "Environment:\n"
    "  ORLIX_PREFIX   the folder that stands for the Windows machine: drive X: is\n"
    "                 <prefix>/x/ (default ${XDG_DATA_HOME:-$HOME/.local/share}/orlix)\n"
    "  ORLIX_COMn     the device of COM port n (default <prefix>/comn if it exists,\n"
    "                 else /dev/ttyS<n-1>)\n"
    "  ORLIX_WINVER   the Windows version the program sees (default 10.0)\n"
    "  KTR218USER_LANG  en: the libraries' dialogs and messages in English; any other\n"
    "                 value: as written (default: English when the messages locale is en_*)\n"
    "\n"
    "Files:\n"
    "  <prefix>/c/Orlix.Kfg    the link configuration, read\n"
    "  <prefix>/c/ProgramData/MERIDAX SoftWare Data/KTR218user.kfg\n"
    "                          polling interval and time source, written at quit\n"
    "  KTR218user_G.uir        the windows, beside the program or in\n"
    "                          <program dir>/../share/ktr218user/\n"
    "  ktr218user_en.qm        the English translation, in the same place\n"
    "\n"
    "Exit status:\n"
    "  0 after quitting, or when the association was written; 1 when the start fails or\n"
    "  the association cannot be written; 5 when a connector dialog's panel cannot be\n"
    "  loaded; 255 when the window engine cannot start.\n";

// --help and --version are answered before the window engine starts, so they need no
// display; every other argument keeps its meaning.
bool AnsweredAlone(int argc, char* argv[]) {
    // Scans from argv[1] and stops at the first of the two flags it meets, so "--version --help"
    // prints only the version line.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", KTR218_PROGRAM_NAME, PROGRAM_VERSION);
            return true;
        }
    }
    // No flag matched, so nothing was printed, and main goes on to the full start-up with argv
    // untouched.
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    // Help or version was shown, so the process ends with status 0 without starting the window
    // engine.
    if (AnsweredAlone(argc, argv)) return 0;
    // The start-up's result is returned unchanged as the process exit status.
    return KTR218user_Main(argc, argv);
}
