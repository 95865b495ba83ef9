/*
 * Path helpers: the file name after the last separator, and up to four parts joined into a bounded
 * buffer.
 */
#include "vexa/textutil.h"

#include <cstring>
#include <initializer_list>

const char* Vexa_LastPathComponent(const char* path) {
    const char* last = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '\\' || *p == '/') last = p + 1;
    return last;
}

void Vexa_Join(char* dst, int size, const char* a, const char* b, const char* c, const char* d) {
    if (dst == nullptr || size <= 0) return;
    int n = 0;
    // Null parts are skipped, and copying stops once size - 1 characters are written.
    for (const char* part : {a, b, c, d})
        for (const char* p = part; p != nullptr && *p != '\0' && n < size - 1; ++p)
            dst[n++] = *p;
    dst[n] = '\0';
}
