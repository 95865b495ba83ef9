#include "vexa/textutil.h"

#include <cctype>
#include <cstring>
#include <initializer_list>

namespace {
int Lower(char c) {
    return std::tolower(static_cast<unsigned char>(c));
}
} // namespace

int Vexa_IsBlank(char c) {
    return c == ' ' || c == '\t';
}

const char* Vexa_SkipBlanks(const char* p) {
    while (Vexa_IsBlank(*p))
        ++p;
    return p;
}

int Vexa_EqualNoCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (Lower(*a) != Lower(*b)) return 0;
    return *a == *b;
}

int Vexa_EndsWithNoCase(const char* text, const char* ending) {
    size_t textLen = std::strlen(text);
    size_t endLen = std::strlen(ending);
    return endLen <= textLen && Vexa_EqualNoCase(text + textLen - endLen, ending);
}

const char* Vexa_LastPathComponent(const char* path) {
    const char* last = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '\\' || *p == '/') last = p + 1;
    return last;
}

void Vexa_Join(char* dst, int size, const char* a, const char* b, const char* c, const char* d) {
    if (dst == nullptr || size <= 0) return;
    int n = 0;
    for (const char* part : {a, b, c, d})
        for (const char* p = part; p != nullptr && *p != '\0' && n < size - 1; ++p)
            dst[n++] = *p;
    dst[n] = '\0';
}
