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

bool WriteText(int file, const char* text) {
    int n = static_cast<int>(std::strlen(text));
    return WriteFile(file, text, n) == n;
}

bool WriteContent(int file) {
    char b0[56];
    std::memset(b0, 0xB0, 55);
    b0[55] = '\0';
    char interval[64];
    std::snprintf(interval, sizeof interval, "# PollingInterval %.1f\n", PollingInterval);
    char range[128];
    std::snprintf(range, sizeof range,
                  "Polling interval should be in the range of values: %g - %.0f\n", kMinInterval,
                  kMaxInterval);
    char date[32], time[32];
    std::snprintf(date, sizeof date, "# Date %s\n", DateStr());
    std::snprintf(time, sizeof time, "# Time %s\n", TimeStr());
    const char* lines[] = {
        b0,
        "\n",
        "         Configuration file " KTR218_PROGRAM_NAME "\n",
        b0,
        "\n",
        "create date: \n",
        date,
        "create time: \n",
        time,
        "\n",
        range,
        interval,
        "\n",
        "Time source. Possible values: PC, module\n",
        TimeSource == 1 ? "# TimeSource module\n" : "# TimeSource PC\n",
    };
    for (const char* text : lines)
        if (!WriteText(file, text)) return false;
    return true;
}

} // namespace

int OdczytanieZbioruKonfiguracyjnego(const char* path) {
    PollingInterval = 1.0;
    if (ReadKeyFile(path, KEY_AFTER_BLANKS, ReadSettingLine, nullptr) != 0)
        return KTR218_CONFIG_CANNOT_OPEN;
    return 0;
}

// The new content goes to a file beside the old one, which it replaces only once it is
// complete, so a crash or a full disk never leaves a damaged file behind.
void ZapiszZbiorKonfiguracyjny(const char* path) {
    Vexa_CheckIfDirectoryExist(DataDir, 1);
    char temp[MAX_PATHNAME_LEN + 8];
    if (std::snprintf(temp, sizeof temp, "%s.new", path) >= static_cast<int>(sizeof temp)) return;
    int file = CVI_OpenFile(temp, VAL_WRITE_ONLY, VAL_TRUNCATE, VAL_ASCII);
    if (file < 0) return;
    bool written = WriteContent(file);
    if (CVI_CloseFile(file) != 0) written = false;
    if (!written || RenameFile(temp, path) != 0) DeleteFile(temp);
}
