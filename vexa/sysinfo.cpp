#include "vexa/sysinfo.h"

#include "platform/files.h"
#include "platform/notice.h"
#include "platform/translation.h"
#include "platform/utility.h"
#include "vexa/textutil.h"

#include <cstdio>
#include <cstring>

char ProjectDir[261];
char ProgramFilePath[261];
char IconFilePath[261];
char PanelFilePath[261];
char DataDir[261];
char ConfigFilePath[261];
char SerialAssociatesFilePath[261];
char ProgramName[258];

namespace {

const char kErrorTitle[] = TRANSLATABLE("Vexa", "Wystąpił błąd.");
const char kNoProjectDir[] =
    TRANSLATABLE("Vexa", "Nie możliwe jest określenie bieżącego katalogu programu.");
const char kNoPanelFile[] =
    TRANSLATABLE("Vexa", "Nie możliwe jest odnalezienie zbioru z grafiką interfejsu użytkownika.");
const char kAssociatesFileName[] = "serial number associates.txt";
// Room for whatever the platform reports; only the first 256 characters are kept.
const int kHostPathRoom = 1024;

void ReportError(const char* text) {
    ReportMessage(TranslatedText("Vexa", kErrorTitle), TranslatedText("Vexa", text));
}

void ClearDataPaths(void) {
    PanelFilePath[0] = '\0';
    DataDir[0] = '\0';
    ConfigFilePath[0] = '\0';
    SerialAssociatesFilePath[0] = '\0';
}

// The program's directory (10 when it is unknown) and the program file and icon beside it.
int SetProgramPaths(const char* name) {
    char dir[kHostPathRoom] = {0};
    if (GetProjectDir(dir) != 0 || dir[0] == '\0') {
        ReportError(kNoProjectDir);
        return 10;
    }
    std::snprintf(ProjectDir, sizeof ProjectDir, "%.256s", dir);
    // The program is usually started by a full or relative path, so only the file name
    // of ProgramName is joined to the directory; the whole text would name nothing.
    Vexa_Join(ProgramFilePath, sizeof ProgramFilePath, ProjectDir, "\\",
              Vexa_LastPathComponent(ProgramName));
    Vexa_Join(IconFilePath, sizeof IconFilePath, ProjectDir, "\\", name, ".ico");
    return 0;
}

int FindPanelFile(const char* name) {
    char fileName[kHostPathRoom];
    char fullPath[kHostPathRoom] = {0};
    Vexa_Join(fileName, sizeof fileName, name, "_G.", "uir");
    if (GetFullPathFromProject(fileName, fullPath) != 0) {
        ReportError(kNoPanelFile);
        return 11;
    }
    Vexa_Join(PanelFilePath, sizeof PanelFilePath, fullPath, "");
    return 0;
}

// The data directory is a fixed name chosen by the Windows version.
const char* DataDirForVersion(int major, int minor) {
    if (major == 5) return (minor == 0 || minor == 1) ? VEXA_DATA_DIR_NT5 : "";
    return VEXA_DATA_DIR_NT6;
}

void SetDataPaths(const char* name) {
    char configName[kHostPathRoom];
    Vexa_Join(configName, sizeof configName, name, ".", "kfg");
    int major = 10;
    int minor = 0;
    GetWinOSVersion(&major, &minor);
    Vexa_Join(DataDir, sizeof DataDir, DataDirForVersion(major, minor), "");
    Vexa_Join(ConfigFilePath, sizeof ConfigFilePath, DataDir, "\\", configName);
    if (major >= 6) {
        Vexa_Join(ConfigFilePath, sizeof ConfigFilePath, VEXA_DATA_DIR_NT6, "\\", configName);
        Vexa_Join(SerialAssociatesFilePath, sizeof SerialAssociatesFilePath, VEXA_DATA_DIR_NT6,
                  "\\", kAssociatesFileName);
    }
}

} // namespace

// Zbierz info o systemie: gather information about the system.
int Vexa_ZbierzInfoOSystemie(const char* name) {
    if (name == nullptr) name = "";
    ClearDataPaths();
    int result = SetProgramPaths(name);
    if (result != 0) return result;
    result = FindPanelFile(name);
    if (result != 0) return result;
    SetDataPaths(name);
    return 0;
}

int Vexa_CheckIfDirectoryExist(const char* path, int create) {
    if (path == nullptr || path[0] == '\0') return 0;
    char saved[kHostPathRoom] = {0};
    int haveSaved = GetDir(saved) == 0;
    if (SetDir(path) != 0 && create != 0) MakeDir(path);
    if (haveSaved) SetDir(saved);
    return 0;
}
