// The application configuration file, KTR218user.kfg:
//
//   (55 bytes 0xB0)
//            Configuration file KTR218user
//   (55 bytes 0xB0)
//   create date:
//   # Date MM-DD-YYYY
//   create time:
//   # Time HH:MM:SS
//
//   Polling interval should be in the range of values: 0.2 - 50
//   # PollingInterval 1.0
//
//   Time source. Possible values: PC, module
//   # TimeSource PC
//
// Only lines that start with "#" are read; the last valid line of a key wins.
#include "app/app.h"
#include "platform/files.h"
#include "platform/keyfile.h"
#include "platform/utility.h"
#include "vexa/sysinfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr double kMinInterval = 0.2;
constexpr double kMaxInterval = 50.0;

// "# PollingInterval 1.0": blanks may stand between "#" and the key.
void ReadSettingLine(const KeyLine& line, void*) {
    if (KeyIs(line, "PollingInterval")) {
        const char* number = SkipBlanks(line.rest);
        char* end = nullptr;
        double value = std::strtod(number, &end);
        if (end != number && value >= kMinInterval && value <= kMaxInterval)
            PollingInterval = value;
    }
    if (KeyIs(line, "TimeSource")) {
        const char* cursor = line.rest;
        TextWord word = NextWord(&cursor);
        if (EqualsNoCaseN(word.start, word.length, "PC")) TimeSource = 0;
        if (EqualsNoCaseN(word.start, word.length, "module")) TimeSource = 1;
    }
}

// The thirteen lines, with the date and time of now.
std::string Content(void) {
    char interval[64];
    std::snprintf(interval, sizeof interval, "# PollingInterval %.1f\n", PollingInterval);
    char range[128];
    std::snprintf(range, sizeof range,
                  "Polling interval should be in the range of values: %g - %.0f\n", kMinInterval,
                  kMaxInterval);
    char date[32], time[32];
    std::snprintf(date, sizeof date, "# Date %s\n", DateStr());
    std::snprintf(time, sizeof time, "# Time %s\n", TimeStr());
    const std::string b0(55, static_cast<char>(0xB0)); // the degree sign of Windows-1250
    std::string text = b0 + "\n";
    text += "         Configuration file " KTR218_PROGRAM_NAME "\n";
    text += b0 + "\n";
    text += std::string("create date: \n") + date + "create time: \n" + time + "\n";
    text += std::string(range) + interval + "\n";
    text += "Time source. Possible values: PC, module\n";
    text += TimeSource == 1 ? "# TimeSource module\n" : "# TimeSource PC\n";
    return text;
}

} // namespace

int OdczytanieZbioruKonfiguracyjnego(const char* path) {
    PollingInterval = 1.0;
    if (ReadKeyFile(path, KEY_AFTER_BLANKS, ReadSettingLine, nullptr) != 0)
        return KTR218_CONFIG_CANNOT_OPEN;
    return 0;
}

// The file is replaced in one step, so a crash or a full disk never leaves a damaged file
// behind, and a link planted beside it or in its place is never written through.
void ZapiszZbiorKonfiguracyjny(const char* path) {
    Vexa_CheckIfDirectoryExist(DataDir, 1);
    const std::string text = Content();
    ReplaceFileContents(path, text.data(), static_cast<int>(text.size()));
}
