// The launcher's association file, "Orlix Programs Associates.kfg": every program of the
// maker appends one record that names the instrument type it serves:
//
//   # 01D8<TAB>GUID:{...}<TAB>Program:"..."<TAB>Icon:"..."<TAB>Label:"..."
#include "app/app.h"
#include "coordinator/ktr218.h"
#include "platform/files.h"
#include "platform/userint.h"
#include "platform/utility.h"
#include "vexa/sysinfo.h"

#include <cstdio>
#include <cstring>

namespace {

// The data directory of the maker's software for this Windows version, or nullptr.
const char* LauncherDataDir() {
    int major = 0, minor = 0;
    GetWinOSVersion(&major, &minor);
    if (major == 5 && (minor == 0 || minor == 1)) return VEXA_DATA_DIR_NT5;
    if (major >= 6) return VEXA_DATA_DIR_NT6;
    return nullptr;
}

void FailAssociation() {
    MessagePopup(KTR218_APP_ERROR_TITLE, "Uninstall this software, install MERIDAX USB SoftWare "
                                         "luncher, and after that install this software again");
}

} // namespace

int Fun_WriteAssociation(void) {
    const char* dir = LauncherDataDir();
    int file = -1;
    if (dir) {
        char path[MAX_PATHNAME_LEN + 64];
        std::snprintf(path, sizeof path, "%s\\%s", dir, "Orlix Programs Associates.kfg");
        file = CVI_OpenFile(path, VAL_READ_WRITE, VAL_APPEND, VAL_ASCII);
    }
    if (file < 0) {
        FailAssociation();
        return 1;
    }
    char record[1024];
    int n = std::snprintf(
        record, sizeof record, "\n# %04X\tGUID:%s\tProgram:\"%s\"\tIcon:\"%s\"\tLabel:\"%s\"\n",
        KTR218_TYPE_CODE, KTR218_GUID, ProgramFilePath, IconFilePath, KTR218_TITLE);
    WriteFile(file, record, n);
    CVI_CloseFile(file);
    return 0;
}
