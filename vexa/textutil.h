#pragma once
// Small text helpers shared by the tools library's file readers.

// A blank is a space or a tab.
int Vexa_IsBlank(char c);
const char* Vexa_SkipBlanks(const char* p);
// 1 when the two texts are equal without regard to letter case (ASCII).
int Vexa_EqualNoCase(const char* a, const char* b);
// 1 when text ends with ending without regard to letter case; an ending longer than
// the text does not match.
int Vexa_EndsWithNoCase(const char* text, const char* ending);
// The last path component: what follows the last "\" or "/".
const char* Vexa_LastPathComponent(const char* path);
// dst = a b c d, cut to size - 1 characters and terminated.
void Vexa_Join(char* dst, int size, const char* a, const char* b, const char* c = "",
               const char* d = "");
