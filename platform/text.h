#pragma once
// Small text helpers used by every layer: hexadecimal digits, letter case, blanks.
// ASCII only; nothing here allocates.
#include <cstdint>

// The value of one hexadecimal digit (either case), or -1.
int HexDigitValue(char c);
// Reads n hex digits at text; false (value untouched) when one is not a hex digit.
bool ParseHexDigits(const char* text, int n, uint64_t* value);
// Writes the low 4n bits of value as n upper-case hex digits, most significant first
// (no terminator).
void PutHexDigits(char* out, int n, uint64_t value);

// Letter case ignored (ASCII).
bool EqualsNoCase(const char* a, const char* b);
bool StartsWithNoCase(const char* text, const char* prefix);
bool EndsWithNoCase(const char* text, const char* ending); // a longer ending never matches
// The first n characters of a equal b (which has exactly n characters), case ignored.
bool EqualsNoCaseN(const char* a, int n, const char* b);

// A blank is a space or a tab.
inline bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
const char* SkipBlanks(const char* p);
// The blank-free word at *cursor (after leading blanks); *cursor moves past it.
struct TextWord {
    const char* start;
    int length;
};
TextWord NextWord(const char** cursor);
