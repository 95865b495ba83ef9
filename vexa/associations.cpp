#include "vexa/associations.h"

#include "platform/keyfile.h"
#include "vexa/sysinfo.h"

#include <cstdio>
#include <cstring>

namespace {

enum { kSerialLen = 8, kShortLen = 32, kFullLen = 256 };

struct SerialAssociation {
    char serial[kSerialLen + 1];
    char shortComment[kShortLen + 1];
    char fullComment[kFullLen + 1];
};

struct {
    int count;
    SerialAssociation entries[VEXA_MAX_ASSOCIATIONS];
} SerialAssociationTable;

// Copies at most n characters of src (nullptr counts as empty) and terminates.
void CopyCut(char* dst, const char* src, int n) {
    std::snprintf(dst, static_cast<size_t>(n) + 1, "%s", src != nullptr ? src : "");
}

// Copies the text from p up to the next double quote (at most n characters) and
// returns the position after that quote. Without a closing quote the text runs to the
// end of the line and the result is the end; with mustClose it is nullptr then.
const char* TakeQuoted(const char* p, char* dst, int n, bool mustClose) {
    const char* end = std::strchr(p, '"');
    if (end == nullptr && mustClose) return nullptr;
    int len = static_cast<int>(end != nullptr ? end - p : static_cast<long>(std::strlen(p)));
    if (len > n) len = n;
    std::memcpy(dst, p, static_cast<size_t>(len));
    dst[len] = '\0';
    return end != nullptr ? end + 1 : p + std::strlen(p);
}

// Skips everything up to and including the next double quote; nullptr when there is none.
const char* PastQuote(const char* p) {
    const char* q = std::strchr(p, '"');
    return q != nullptr ? q + 1 : nullptr;
}

// An entry line: #serial "short comment" "full comment". A line without the serial
// number, the quoted short comment or the opening quote of the full comment is not
// an entry, so no module is listed under an empty name. A full comment cut off with
// an over-long line keeps what was read.
int ParseEntry(const KeyLine& line, SerialAssociation* entry) {
    int len = line.key.length;
    if (len == 0) return -1;
    std::snprintf(entry->serial, sizeof entry->serial, "%.*s", len < kSerialLen ? len : kSerialLen,
                  line.key.start);
    const char* p = PastQuote(line.rest);
    if (p != nullptr) p = TakeQuoted(p, entry->shortComment, kShortLen, true);
    if (p != nullptr) p = PastQuote(p);
    if (p != nullptr) p = TakeQuoted(p, entry->fullComment, kFullLen, false);
    return p != nullptr ? 0 : -1;
}

void AddLine(const KeyLine& line, void*) {
    SerialAssociation entry;
    if (ParseEntry(line, &entry) != 0) return;
    if (Vexa_FindIndexForSerialNumber(entry.serial) < 0)
        Vexa_AddSerialNumberAssociation(entry.serial, entry.shortComment, entry.fullComment);
}

int InTable(int index) {
    return index >= 0 && index < SerialAssociationTable.count;
}

} // namespace

int Vexa_ReadSerialAssociatesFile(void) {
    if (SerialAssociatesFilePath[0] == '\0') return 2;
    // A file that cannot be opened leaves the table as it was.
    int before = SerialAssociationTable.count;
    SerialAssociationTable.count = 0;
    if (ReadKeyFile(SerialAssociatesFilePath, KEY_AFTER_BLANKS, AddLine, nullptr) == 0) return 0;
    SerialAssociationTable.count = before;
    return 2;
}

int Vexa_FindIndexForSerialNumber(const char* serial) {
    if (serial == nullptr) return -1;
    for (int i = 0; i < SerialAssociationTable.count; ++i)
        if (EqualsNoCase(SerialAssociationTable.entries[i].serial, serial)) return i;
    return -1;
}

int Vexa_AddSerialNumberAssociation(const char* serial, const char* shortComment,
                                    const char* fullComment) {
    if (SerialAssociationTable.count >= VEXA_MAX_ASSOCIATIONS) return -1;
    SerialAssociation& entry = SerialAssociationTable.entries[SerialAssociationTable.count];
    CopyCut(entry.serial, serial, kSerialLen);
    CopyCut(entry.shortComment, shortComment, kShortLen);
    CopyCut(entry.fullComment, fullComment, kFullLen);
    ++SerialAssociationTable.count;
    return 0;
}

// An index outside the table gives an empty text and -1.
int Vexa_GetFullCommentFromIndex(int index, char* text) {
    if (text == nullptr) return -1;
    CopyCut(text, InTable(index) ? SerialAssociationTable.entries[index].fullComment : "",
            kFullLen);
    return InTable(index) ? 0 : -1;
}

int Vexa_GetShortCommentFromIndex(int index, char* text) {
    if (text == nullptr) return -1;
    CopyCut(text, InTable(index) ? SerialAssociationTable.entries[index].shortComment : "",
            kShortLen);
    return InTable(index) ? 0 : -1;
}

int Vexa_GetSerialAssociationCount(void) {
    return SerialAssociationTable.count;
}
