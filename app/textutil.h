#pragma once
#include <cctype>
#include <cstddef>
#include <string>

// Letter case is ignored in keys, keywords and command-line words.
inline bool StartsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix)
        if (std::toupper(static_cast<unsigned char>(*text)) !=
            std::toupper(static_cast<unsigned char>(*prefix)))
            return false;
    return true;
}

inline bool EqualsNoCase(const char* a, const char* b) {
    return StartsWithNoCase(a, b) && a[std::char_traits<char>::length(b)] == '\0';
}
