/*
 * Reads a text file line by line and passes each line that starts with '#' to the handler, split
 * into a key word and the rest of the line. Other lines are skipped. Helpers turn a single word
 * into an int or a finite double.
 */
#include "platform/keyfile.h"

#include "platform/files.h"

#include <charconv>
#include <cmath>

bool SplitKeyLine(const char* text, KeyPlacement placement, KeyLine* line) {
    if (text[0] != '#') return false;
    const char* cursor = text + 1;
    // With KEY_RIGHT_AFTER_HASH, a blank right after '#' gives an empty key, so a later word on "#
    // note" cannot pass as the key.
    if (placement == KEY_RIGHT_AFTER_HASH && IsBlank(*cursor))
        line->key = {cursor, 0};
    else
        line->key = NextWord(&cursor);
    line->rest = cursor;
    return true;
}

bool KeyIs(const KeyLine& line, const char* name) {
    return EqualsNoCaseN(line.key.start, line.key.length, name);
}

int ReadKeyFile(const char* path, KeyPlacement placement, KeyLineHandler handler, void* context) {
    int file = CVI_OpenFile(path, VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_ASCII);
    if (file < 0) return -1;
    char text[KEYFILE_MAX_LINE + 1];
    KeyLine line;
    while (ReadLine(file, text, KEYFILE_MAX_LINE) >= 0)
        if (SplitKeyLine(text, placement, &line)) handler(line, context);
    CVI_CloseFile(file);
    return 0;
}

namespace {

template <typename T> bool WordToNumber(TextWord word, T* value) {
    const char* end = word.start + word.length;
    const char* begin = word.start + (word.length > 0 && word.start[0] == '+' ? 1 : 0);
    T v{};
    auto [stop, ec] = std::from_chars(begin, end, v);
    // The whole word must parse. The leading '+' is skipped because from_chars rejects it, so "+"
    // alone fails. "12x" stops at 'x' and is refused, and *value keeps its old contents.
    if (word.length == 0 || ec != std::errc() || stop != end) return false;
    *value = v;
    return true;
}

} // namespace

bool WordToInt(TextWord word, int* value) {
    return WordToNumber(word, value);
}

bool WordToReal(TextWord word, double* value) {
    double v = 0;
    if (!WordToNumber(word, &v) || !std::isfinite(v)) return false;
    *value = v;
    return true;
}
