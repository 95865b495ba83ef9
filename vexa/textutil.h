#pragma once
// Path and text helpers of the tools library (letter case and blanks: platform/text.h).

// The last path component: what follows the last "\" or "/".
const char* Vexa_LastPathComponent(const char* path);
// dst = a b c d, cut to size - 1 characters and terminated.
void Vexa_Join(char* dst, int size, const char* a, const char* b, const char* c = "",
               const char* d = "");
