// Reading a modem's reply text.
#include "orlix/modem/at_reply.h"

#include "platform/text.h"

#include <cstring>

namespace at_reply {

namespace {

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The result words that end an exchange (V1). "CONNECT" may carry its speed or protocol.
bool IsResultWord(const char* line, int n) {
    static const char* const kWords[] = {"OK",           "ERROR",       "NO CARRIER", "BUSY",
                                         "NO DIAL TONE", "NO DIALTONE", "NO ANSWER"};
    while (n > 0 && line[0] == ' ') {
        ++line;
        --n;
    }
    while (n > 0 && line[n - 1] == ' ')
        --n;
    for (const char* word : kWords)
        if (EqualsNoCaseN(line, n, word)) return true;
    // "CONNECT 33600" and "CONNECT/ARQ" end the reply; "CONNECTED" does not.
    return n >= 7 && EqualsNoCaseN(line, 7, "CONNECT") &&
           (n == 7 || line[7] == ' ' || line[7] == '/');
}

bool AllDigits(const char* line, int n) {
    // Only 1 to 3 digits count as a numeric result.
    if (n < 1 || n > 3) return false;
    for (int i = 0; i < n; ++i)
        if (!IsDigit(line[i])) return false;
    return true;
}

} // namespace

// Lines are cut at each CR or LF, so the empty lines between CR and LF are skipped, and a last
// line with no line end yet is never judged.
End FindEnd(const char* reply, int length) {
    int start = 0;
    for (int i = 0; i < length; ++i) {
        if (!IsLineEnd(reply[i])) continue;
        const char* line = reply + start;
        int n = i - start;
        start = i + 1;
        if (n == 0) continue;
        if (IsResultWord(line, n)) return kFinal;
        // Digits ended by CR: "0\r" as the last bytes is kNumeric, so the caller waits briefly for
        // an LF; "0\rX" is final; "12\r\n" is a value line and the scan goes on.
        if (reply[i] == '\r' && AllDigits(line, n)) {
            if (i + 1 == length) return kNumeric;
            if (reply[i + 1] != '\n') return kFinal;
        }
    }
    return kOpen;
}

bool HasOk(const char* text) {
    for (const char* p = text; p[0] && p[1]; ++p)
        if ((p[0] == 'O' || p[0] == 'o') && (p[1] == 'K' || p[1] == 'k')) return true;
    return false;
}

bool StartsWithResult(const char* text) {
    int n = 0;
    while (text[n] && !IsLineEnd(text[n]))
        ++n;
    // The word must be followed by a line end, so an "OK" still without its CR is not yet a
    // result.
    return text[n] != '\0' && n > 0 && IsResultWord(text, n);
}

const char* AfterEcho(const char* reply, int commandLength, bool echo) {
    if (!echo) return reply;
    int skip = commandLength + 1;
    // Skips commandLength + 1 bytes but stops at the zero byte, so a short reply yields its end;
    // e.g. "ATE1\r" skips up to 6 bytes.
    int n = static_cast<int>(strnlen(reply, static_cast<size_t>(skip)));
    return reply + n;
}

const char* SkipLineEnds(const char* text) {
    while (IsLineEnd(*text))
        ++text;
    return text;
}

int CopyLine(const char* text, int maxChars, char* out) {
    int n = 0;
    while (n < maxChars && text[n] && text[n] != '\r') {
        out[n] = text[n];
        ++n;
    }
    out[n] = '\0';
    return n;
}

bool ParseValue(const char* text, int* value) {
    int i = 0, sign = 1, v = 0;
    if (text[0] == '-' || text[0] == '+') {
        sign = text[0] == '-' ? -1 : 1;
        i = 1;
    }
    int first = i;
    // The sign counts toward the 3 characters: "+255" gives 25, and a sign alone gives false.
    for (; i < 3 && IsDigit(text[i]); ++i)
        v = v * 10 + (text[i] - '0');
    if (i == first) return false;
    *value = sign * v;
    return true;
}

} // namespace at_reply
