#pragma once
// Files of "#KEY value" setting lines, such as the link and the application
// configuration files:
//
//   #NrZlaczaRS 3            <- "#" in column 1, the key, blanks, the value
//   # PollingInterval 1.0    <- the application's files allow blanks after "#"
//   any other line           <- a comment (also a line with a blank before "#")
//
// Lines are read with LF or CR LF, at most KEYFILE_MAX_LINE characters each; the rest
// of a longer line is not looked at. What a value means is the caller's business.
#include "platform/text.h"

enum { KEYFILE_MAX_LINE = 600 };

// Where the key stands: directly after "#" (a blank there gives an empty key), or after
// any blanks that follow "#".
enum KeyPlacement { KEY_RIGHT_AFTER_HASH, KEY_AFTER_BLANKS };

struct KeyLine {
    TextWord key;
    const char* rest; // what follows the key, starting with the blank that ends it
};

// Splits a setting line; false (line untouched) when it does not begin with "#".
bool SplitKeyLine(const char* text, KeyPlacement placement, KeyLine* line);
bool KeyIs(const KeyLine& line, const char* name); // letter case ignored

using KeyLineHandler = void (*)(const KeyLine& line, void* context);
// Calls handler for every setting line of the file at path, in order.
// 0 when the file was read to its end, -1 when it cannot be opened.
int ReadKeyFile(const char* path, KeyPlacement placement, KeyLineHandler handler, void* context);

// A whole word as a number (optional "+", the decimal point always "."); false when any
// character of it is not part of the number.
bool WordToInt(TextWord word, int* value);
bool WordToReal(TextWord word, double* value);
