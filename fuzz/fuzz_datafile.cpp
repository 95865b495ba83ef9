// The maker's type-1 data files: the input is the file, read as a table of 2 columns (any
// program, then a named one) with a small row limit, and for its comment.
#include "fuzz/fuzz_support.h"
#include "vexa/datafile.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kRows = 16;

// Every comment line must be a whole C string (ASan notices one that is not).
void CommentLine(void* context, const char* text) {
    *static_cast<size_t*>(context) += std::strlen(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = WriteScratchFile("data.dan", data, size);
    double column1[kRows], column2[kRows];
    double* const columns[] = {column1, column2};
    for (const char* program : {static_cast<const char*>(nullptr), "Ch-ka_Pt100"}) {
        int rows = -1;
        Vexa_ParseTable({path.c_str(), kRows, 2, columns, program}, Vexa_ReadCallbacks{}, &rows);
        if (rows < 0 || rows > kRows) std::abort();
    }
    size_t commentBytes = 0;
    Vexa_ReadCallbacks callbacks{};
    callbacks.context = &commentBytes;
    callbacks.commentLine = CommentLine;
    Vexa_ParseComment(path.c_str(), callbacks);
    return 0;
}
