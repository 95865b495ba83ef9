#pragma once
// Reading a modem's reply text: where it ends, "OK" in it, and the values it carries.
// Replies are C strings (the reply buffer ends in a zero byte).

namespace at_reply {

// How far a reply has come.
enum End {
    kOpen,    // no final result line yet
    kFinal,   // a final result line has arrived: the exchange is over
    kNumeric, // it ends in digits and CR: a numeric result (V0) unless LF follows
};

// A final result line is a whole line (ended by CR or LF) that is a result word: "OK",
// "ERROR", "CONNECT" (with or without its speed), "NO CARRIER", "BUSY", "NO DIAL TONE" /
// "NO DIALTONE", "NO ANSWER" (letter case ignored); or 1 to 3 digits ended by CR with no LF
// after it (a numeric result; a value line in either form is ended by CR LF).
End FindEnd(const char* reply, int length);

// "OK" anywhere in text, letter case ignored.
bool HasOk(const char* text);

// text begins with a whole result line (a result word ended by CR or LF).
bool StartsWithResult(const char* text);

// What follows the echo of a command commandLength bytes long (CR included) and the CR
// that starts the modem's answer, when echo is on; the whole reply when it is off.
const char* AfterEcho(const char* reply, int commandLength, bool echo);
// text without its leading CRs and LFs.
const char* SkipLineEnds(const char* text);

// Copies text up to its first CR (at most maxChars) into out, with a zero byte after it;
// returns the number of characters copied.
int CopyLine(const char* text, int maxChars, char* out);

// A decimal integer from at most the first 3 characters (a sign allowed); false when
// there are no digits.
bool ParseValue(const char* text, int* value);

} // namespace at_reply
