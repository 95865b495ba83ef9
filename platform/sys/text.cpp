/*
 * Case-insensitive ASCII comparisons, hexadecimal digit conversion and blank-separated word
 * scanning over C strings. Hex parsing goes through one 256-entry table built at compile time, so
 * each character costs a single lookup. Comparisons fold only a to z to upper case through Upper
 * and leave every other byte as it is.
 */
#include "platform/text.h"

#include <array>
#include <cstring>

namespace {
char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Each character's digit value, or -1: a record carries 80 digits, read by table.
constexpr std::array<signed char, 256> kHexValues = [] {
    std::array<signed char, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[static_cast<size_t>(c)] = static_cast<signed char>(c >= '0' && c <= '9'   ? c - '0'
                                                             : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                             : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                                                    : -1);
    return t;
}();
} // namespace

int HexDigitValue(char c) {
    return kHexValues[static_cast<unsigned char>(c)];
}

// Digits are taken most significant first, so "1A" gives 0x1A = 26; with more than 16 digits the
// high ones are shifted out, and *value is left untouched when a non-digit is met.
bool ParseHexDigits(const char* text, int n, uint64_t* value) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) {
        const int d = kHexValues[static_cast<unsigned char>(text[i])];
        if (d < 0) return false;
        v = (v << 4) | static_cast<uint64_t>(d);
    }
    *value = v;
    return true;
}

// Writes exactly n upper-case digits with no terminator, keeping only the low 4*n bits: 300
// (0x12C) with n = 2 gives "2C".
void PutHexDigits(char* out, int n, uint64_t value) {
    static const char digits[] = "0123456789ABCDEF";
    for (int i = n - 1; i >= 0; --i, value >>= 4)
        out[i] = digits[value & 0xF];
}

bool StartsWithNoCase(const char* text, const char* prefix) {
    // A text shorter than the prefix stops the loop at its terminator, because no prefix byte
    // folds to '\0'.
    for (; *prefix; ++text, ++prefix)
        if (Upper(*text) != Upper(*prefix)) return false;
    return true;
}

bool EqualsNoCase(const char* a, const char* b) {
    // Equal only when b is a prefix of a and a ends exactly where b does.
    return StartsWithNoCase(a, b) && a[std::strlen(b)] == '\0';
}

bool EndsWithNoCase(const char* text, const char* ending) {
    size_t textLen = std::strlen(text);
    size_t endLen = std::strlen(ending);
    // The length check keeps text + textLen - endLen inside text.
    return endLen <= textLen && EqualsNoCase(text + textLen - endLen, ending);
}

bool EqualsNoCaseN(const char* a, int n, const char* b) {
    // a need not be terminated: only its first n bytes are read, and b must be exactly n long.
    if (n < 0 || std::strlen(b) != static_cast<size_t>(n)) return false;
    for (int i = 0; i < n; ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

const char* SkipBlanks(const char* p) {
    while (IsBlank(*p))
        ++p;
    return p;
}

TextWord NextWord(const char** cursor) {
    // The cursor moves past the word; at the end of the text the word has length 0 and starts at
    // the terminator.
    const char* p = SkipBlanks(*cursor);
    const char* start = p;
    while (*p && !IsBlank(*p))
        ++p;
    *cursor = p;
    return {start, static_cast<int>(p - start)};
}
