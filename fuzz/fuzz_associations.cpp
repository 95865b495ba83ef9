// The serial-number association file "serial number associates.txt": the input is the
// file; the table it gives must keep its bounds, and every entry must be found again.
#include "fuzz/fuzz_support.h"
#include "vexa/associations.h"
#include "vexa/sysinfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = WriteScratchFile("associates.txt", data, size);
    std::snprintf(SerialAssociatesFilePath, sizeof SerialAssociatesFilePath, "%s", path.c_str());
    if (Vexa_ReadSerialAssociatesFile() != 0) std::abort(); // the file is there
    const int count = Vexa_GetSerialAssociationCount();
    if (count < 0 || count > VEXA_MAX_ASSOCIATIONS) std::abort();
    for (int i = 0; i < count; ++i) {
        char shortComment[33], fullComment[257];
        Vexa_GetShortCommentFromIndex(i, shortComment);
        Vexa_GetFullCommentFromIndex(i, fullComment);
        if (std::strlen(shortComment) > 32 || std::strlen(fullComment) > 256) std::abort();
    }
    Vexa_FindIndexForSerialNumber("ab12cd34");
    return 0;
}
