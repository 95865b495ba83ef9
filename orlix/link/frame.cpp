// The text command frame and the one exchange every text-frame command runs.
//
//   PC -> instrument:  FF FF 00 | dest | src | tag | code | request fields | xor | 01
//   instrument -> PC:  (other bytes skipped) 00 | dest | src | tag | status |
//                      reply fields (status 00 only) | xor | 01
//
// dest, src, tag, code, status and xor are hex2. The XOR runs over the characters from
// dest to the last field exactly as they travel: we send upper-case digits and accept
// either case on receipt.

#include "orlix/link/frame.h"

#include "orlix/link/counters.h"
#include "orlix/link/transport.h"
#include "platform/text.h"
#include "platform/utility.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

OrlixTagSource g_tagSource = nullptr; // nullptr: rand()

// The longest frame on the line: preamble, the longest text and the end byte. A piece of
// the exchange run on its own reads at most one such frame and its echo.
constexpr int kLongestFrame = 3 + ORLIX_TEXT_SIZE + 1;

unsigned char OwnAddress(void) {
    return Orlix_UstawieniaLacza()->ownAddress;
}

// Eight characters at a time: the XOR of a word's bytes is the XOR of its characters.
unsigned char Xor(const char* text, int count) {
    uint64_t wide = 0;
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, text + i, sizeof word);
        wide ^= word;
    }
    wide ^= wide >> 32;
    wide ^= wide >> 16;
    wide ^= wide >> 8;
    unsigned char sum = static_cast<unsigned char>(wide);
    for (; i < count; ++i)
        sum ^= static_cast<unsigned char>(text[i]);
    return sum;
}

// Reads up to and including the 0x00 start byte, skipping whatever comes before it until
// the reply's deadline (Orlix_ZacznijOdpowiedz), so that a noisy line cannot hold the command
// longer; over the relay the end of its answer ends the skip.
int SkipToStartByte(void) {
    for (;;) {
        int byte = Orlix_ComRdByte();
        if (Orlix_BladLacza != ORLIX_ERR_NONE) return ORLIX_NO_REPLY;
        if (byte == 0) return ORLIX_OK;
    }
}

// Reads exactly count characters into buffer (count + 1 bytes of room).
int ReadExactly(char* buffer, int count) {
    int got = Orlix_ComRd(buffer, count);
    if (Orlix_BladLacza != ORLIX_ERR_NONE || got != count) return ORLIX_NO_REPLY;
    return ORLIX_OK;
}

// Reads one hex2 field; its two characters are left in chars.
int ReadHex2(char chars[3], unsigned char* value) {
    uint64_t v;
    if (ReadExactly(chars, 2) != ORLIX_OK || !ParseHexDigits(chars, 2, &v)) return ORLIX_NO_REPLY;
    *value = static_cast<unsigned char>(v);
    return ORLIX_OK;
}

int FieldChars(const OrlixField& field) {
    switch (field.kind) {
    case ORLIX_FIELD_HEX2:
        return 2;
    case ORLIX_FIELD_HEX4:
        return 4;
    case ORLIX_FIELD_REAL:
        return 8;
    case ORLIX_FIELD_HEX16:
        return 16;
    case ORLIX_FIELD_TEXT:
        return field.length;
    }
    return 0;
}

uint32_t FloatBits(double value) {
    float f = static_cast<float>(value);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Formats a request field at out; returns its character count.
int EncodeField(const OrlixField& field, char* out) {
    int n = FieldChars(field);
    switch (field.kind) {
    case ORLIX_FIELD_HEX2:
        PutHexDigits(out, n, *static_cast<const unsigned char*>(field.in));
        break;
    case ORLIX_FIELD_HEX4:
        PutHexDigits(out, n, *static_cast<const int*>(field.in) & 0xFFFF);
        break;
    case ORLIX_FIELD_REAL:
        PutHexDigits(out, n, FloatBits(*static_cast<const double*>(field.in)));
        break;
    case ORLIX_FIELD_HEX16:
        PutHexDigits(out, n, *static_cast<const uint64_t*>(field.in));
        break;
    case ORLIX_FIELD_TEXT: {
        // Exactly n characters go out: a shorter text is padded with blanks.
        const char* text = static_cast<const char*>(field.in);
        int len = static_cast<int>(strnlen(text, static_cast<size_t>(n)));
        std::memcpy(out, text, static_cast<size_t>(len));
        std::memset(out + len, ' ', static_cast<size_t>(n - len));
        break;
    }
    }
    return n;
}

// Stores a reply field from its n received characters; ORLIX_NO_REPLY if they do not decode.
int DecodeField(const OrlixField& field, const char* chars, int n) {
    uint64_t v = 0;
    if (field.kind != ORLIX_FIELD_TEXT && !ParseHexDigits(chars, n, &v)) return ORLIX_NO_REPLY;
    switch (field.kind) {
    case ORLIX_FIELD_HEX2:
        *static_cast<unsigned char*>(field.out) = static_cast<unsigned char>(v);
        break;
    case ORLIX_FIELD_HEX4:
        *static_cast<int*>(field.out) = static_cast<int>(v);
        break;
    case ORLIX_FIELD_REAL: {
        uint32_t bits = static_cast<uint32_t>(v);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        *static_cast<double*>(field.out) = f;
        break;
    }
    case ORLIX_FIELD_HEX16:
        *static_cast<uint64_t*>(field.out) = v;
        break;
    case ORLIX_FIELD_TEXT: {
        char* text = static_cast<char*>(field.out);
        std::memcpy(text, chars, static_cast<size_t>(n));
        text[n] = '\0';
        break;
    }
    }
    return ORLIX_OK;
}

// Every field must have its value and the whole command text must fit the text buffer.
bool CommandIsValid(const OrlixCommand& c) {
    if (c.requestCount < 0 || c.replyCount < 0) return false;
    if ((c.requestCount > 0 && !c.request) || (c.replyCount > 0 && !c.reply)) return false;
    int textChars = 8;
    for (int i = 0; i < c.requestCount; ++i) {
        int n = FieldChars(c.request[i]);
        if (!c.request[i].in || n <= 0) return false;
        textChars += n;
    }
    if (textChars + 3 > ORLIX_TEXT_SIZE) return false;
    for (int i = 0; i < c.replyCount; ++i) {
        int n = FieldChars(c.reply[i]);
        if (!c.reply[i].out || n <= 0 || n + 1 > ORLIX_TEXT_SIZE) return false;
    }
    return true;
}

int FlushLink(void) {
    Orlix_FlushOutQ();
    if (Orlix_BladLacza != ORLIX_ERR_NONE) return ORLIX_SEND_ERROR;
    Orlix_FlushInQ();
    if (Orlix_BladLacza != ORLIX_ERR_NONE) return ORLIX_SEND_ERROR;
    return ORLIX_OK;
}

// Appends and sends each request field after the text already there.
int SendRequestFields(const OrlixCommand& c, char* text) {
    int length = static_cast<int>(std::strlen(text));
    for (int i = 0; i < c.requestCount; ++i) {
        int n = EncodeField(c.request[i], text + length);
        text[length + n] = '\0';
        Orlix_ComWrt(text + length, n);
        if (Orlix_BladLacza != ORLIX_ERR_NONE) return ORLIX_SEND_ERROR;
        length += n;
    }
    return ORLIX_OK;
}

int SendEndByte(void) {
    Orlix_ComWrtByte(0x01);
    return Orlix_BladLacza != ORLIX_ERR_NONE ? ORLIX_SEND_ERROR : ORLIX_OK;
}

// dest | src | tag | code as four hex2 fields, terminated.
void PutFixedPart(char* text, unsigned char address, int tag, int command) {
    PutHexDigits(text, 2, address);
    PutHexDigits(text + 2, 2, OwnAddress());
    PutHexDigits(text + 4, 2, static_cast<unsigned>(tag) & 0xFF);
    PutHexDigits(text + 6, 2, static_cast<unsigned>(command) & 0xFF);
    text[8] = '\0';
}

// Appends the checksum of the first length characters; returns the new length.
int AppendChecksum(char* text, int length) {
    PutHexDigits(text + length, 2, Xor(text, length));
    text[length + 2] = '\0';
    return length + 2;
}

// FF FF 00 | fixed part | fields | checksum | 01 in one write: the bytes the pieces send
// one by one elsewhere. text is frame + 3 and ends terminated, checksum included.
int SendInOneWrite(const OrlixCommand& c, int tag, char* frame) {
    static const char kPreamble[3] = {'\xFF', '\xFF', '\x00'};
    std::memcpy(frame, kPreamble, sizeof kPreamble);
    char* text = frame + sizeof kPreamble;
    PutFixedPart(text, c.address, tag, c.code);
    int length = 8;
    for (int i = 0; i < c.requestCount; ++i)
        length += EncodeField(c.request[i], text + length);
    length = AppendChecksum(text, length);
    text[length] = '\x01';
    Orlix_ComWrt(frame, static_cast<int>(sizeof kPreamble) + length + 1);
    text[length] = '\0';
    return Orlix_BladLacza != ORLIX_ERR_NONE ? ORLIX_SEND_ERROR : ORLIX_OK;
}

// Over the relay and on an echoing line the pieces go one by one: the relay acts on the
// 00 and 01 bytes, and the echo of each piece is read back before the next.
int SendCommand(const OrlixCommand& c, int tag, char* frame) {
    if (Orlix_JestLiniaSzeregowa() && Orlix_JestEcho != 1) return SendInOneWrite(c, tag, frame);
    char* text = frame + 3;
    int result = Orlix_UtworzIWyslijStalaCzesc1Rozkazu(c.address, tag, c.code, text);
    if (result == ORLIX_OK) result = SendRequestFields(c, text);
    if (result == ORLIX_OK) result = Orlix_UtworzIWyslijStalaCzesc2Rozkazu(text);
    if (result == ORLIX_OK) result = SendEndByte();
    return result;
}

// Reads, stores and sums the reply fields, then checks the checksum and the end byte.
int ReceiveReplyFields(const OrlixCommand& c, unsigned char checksum) {
    char chars[ORLIX_TEXT_SIZE];
    for (int i = 0; i < c.replyCount; ++i) {
        int n = FieldChars(c.reply[i]);
        if (ReadExactly(chars, n) != ORLIX_OK) return ORLIX_NO_REPLY;
        if (DecodeField(c.reply[i], chars, n) != ORLIX_OK) return ORLIX_NO_REPLY;
        checksum ^= Xor(chars, n);
    }
    unsigned char received;
    if (ReadHex2(chars, &received) != ORLIX_OK || received != checksum) return ORLIX_NO_REPLY;
    int end = Orlix_ComRdByte();
    if (Orlix_BladLacza != ORLIX_ERR_NONE || end != 0x01) return ORLIX_NO_REPLY;
    return ORLIX_OK;
}

} // namespace

int Orlix_UtworzIWyslijStalaCzesc1Rozkazu(unsigned char address, int tag, int command, char* text) {
    static const int kPreamble[] = {0xFF, 0xFF, 0x00};
    Orlix_StatusOdpowiedzi = ORLIX_STATUS_NONE;
    for (int byte : kPreamble) {
        Orlix_ComWrtByte(byte);
        if (Orlix_BladLacza != ORLIX_ERR_NONE) return ORLIX_SEND_ERROR;
    }
    PutFixedPart(text, address, tag, command);
    Orlix_ComWrt(text, 8);
    if (Orlix_BladLacza != ORLIX_ERR_NONE) return ORLIX_SEND_ERROR;
    if (Orlix_JestEcho != 1) return ORLIX_OK;
    OrlixReplyDeadline echo(kLongestFrame);
    return SkipToStartByte(); // the preamble coming back
}

int Orlix_UtworzIWyslijStalaCzesc2Rozkazu(char* text) {
    int length = static_cast<int>(strnlen(text, ORLIX_TEXT_SIZE - 3));
    if (Orlix_JestEcho == 1) {
        // The echo of the last character, the checksum and the end byte is skipped later
        // while the reply's start byte is awaited.
        OrlixReplyDeadline echo(kLongestFrame);
        for (int i = 0; i < length - 1; ++i) {
            int byte = Orlix_ComRdByte();
            if (Orlix_BladLacza != ORLIX_ERR_NONE || static_cast<char>(byte) != text[i])
                return ORLIX_NO_REPLY;
        }
    }
    AppendChecksum(text, length);
    Orlix_ComWrt(text + length, 2);
    return Orlix_BladLacza != ORLIX_ERR_NONE ? ORLIX_SEND_ERROR : ORLIX_OK;
}

int Orlix_OdbierzStalaCzescOdpowiedzi(unsigned char address, int tag, char* text, int* status,
                                      unsigned char* checksum) {
    char chars[3];
    unsigned char value;
    OrlixReplyDeadline reply(2 * kLongestFrame); // an unnoticed echo, then the reply
    if (SkipToStartByte() != ORLIX_OK || ReadHex2(chars, &value) != ORLIX_OK) return ORLIX_NO_REPLY;
    if (value == address) {
        // Our own command coming back on a line whose echo the open did not notice.
        int result = Orlix_OdbierzEcho(text);
        if (result != ORLIX_OK) return result;
        if (SkipToStartByte() != ORLIX_OK || ReadHex2(chars, &value) != ORLIX_OK)
            return ORLIX_NO_REPLY;
    }
    if (value != OwnAddress()) return ORLIX_NO_REPLY;
    unsigned char sum = Xor(chars, 2);
    if (ReadHex2(chars, &value) != ORLIX_OK || value != address) return ORLIX_NO_REPLY;
    sum ^= Xor(chars, 2);
    if (ReadHex2(chars, &value) != ORLIX_OK || value != (static_cast<unsigned>(tag) & 0xFF))
        return ORLIX_NO_REPLY;
    sum ^= Xor(chars, 2);
    if (ReadHex2(chars, &value) != ORLIX_OK) return ORLIX_NO_REPLY;
    sum ^= Xor(chars, 2);
    Orlix_StatusOdpowiedzi = value;
    *status = value;
    *checksum = sum;
    return ORLIX_OK;
}

int Orlix_OdbierzEcho(char* text) {
    // Everything after the first field, checksum included.
    int count = static_cast<int>(strnlen(text, ORLIX_TEXT_SIZE - 1)) - 2;
    if (count <= 0) return ORLIX_NO_REPLY;
    char echo[ORLIX_TEXT_SIZE];
    int got = Orlix_ComRd(echo, count);
    if (Orlix_BladLacza != ORLIX_ERR_NONE || got <= 0) return ORLIX_NO_REPLY;
    return std::memcmp(echo, text + 2, static_cast<size_t>(count)) == 0 ? ORLIX_OK : ORLIX_NO_REPLY;
}

namespace {

// The bytes of the command frame and of its reply frame on the line.
int FrameBytes(const OrlixField* fields, int count) {
    int bytes = 3 + 8 + 2 + 1;
    for (int i = 0; i < count; ++i)
        bytes += FieldChars(fields[i]);
    return bytes;
}

// What the line carries at most once the command has been written: the command leaving
// the port, its echo (expected or not) and the reply.
int LongestExchange(const OrlixCommand& c) {
    return 2 * FrameBytes(c.request, c.requestCount) + FrameBytes(c.reply, c.replyCount);
}

// One whole exchange of a valid command.
int Exchange(const OrlixCommand& c) {
    char frame[3 + ORLIX_TEXT_SIZE]; // preamble, then the command text
    char* text = frame + 3;
    int result = FlushLink();
    if (result != ORLIX_OK) return result;
    int tag = (g_tagSource ? g_tagSource() : std::rand()) & 0xFF;
    result = SendCommand(c, tag, frame);
    if (result != ORLIX_OK) return result;
    if (c.replyDelay > 0) Delay(c.replyDelay);
    OrlixReplyDeadline reply(LongestExchange(c));
    int status = 0;
    unsigned char checksum = 0;
    result = Orlix_OdbierzStalaCzescOdpowiedzi(c.address, tag, text, &status, &checksum);
    if (result != ORLIX_OK) return result;
    if (status != 0) return status; // the rest of the reply is left to the next flush
    return ReceiveReplyFields(c, checksum);
}

} // namespace

// Wykonaj rozkaz: run one command exchange, counted by how it ended.
int Orlix_WykonajRozkaz(const OrlixCommand* command) {
    Orlix_StatusOdpowiedzi = ORLIX_STATUS_NONE;
    if (!command || !CommandIsValid(*command)) return ORLIX_BAD_ARGUMENT;
    int result = Exchange(*command);
    Orlix_PoliczWymiane(result);
    return result;
}

// Wynik jest statusem: the result is the status of the last reply read.
bool Orlix_WynikJestStatusem(int result) {
    return result != ORLIX_OK && result == Orlix_StatusOdpowiedzi;
}

// Ustaw zrodlo znacznikow: set the source of the command tags.
OrlixTagSource Orlix_UstawZrodloZnacznikow(OrlixTagSource source) {
    OrlixTagSource previous = g_tagSource;
    g_tagSource = source;
    return previous;
}
