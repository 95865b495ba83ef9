/*
 * Parses the maker's type-1 data files for a caller that supplies callbacks, showing nothing
 * itself. Vexa_ParseTable opens the file into a Reader and makes a first pass that accepts it only
 * when it is of type 1, and of the requested program when one is named. It then rewinds and makes
 * a second pass that takes the first #DANE header with the requested column count and stores the
 * "#" lines after it, column by column, in the caller's arrays. Vexa_ParseComment makes one pass
 * that hands the lines between #STARTKOMEN and #ENDKOMEN to the callbacks. After each line the
 * cancel callback is asked, and a cancel stops all further reading through the Reader's flag.
 */
#include "vexa/datafile.h"

#include "platform/files.h"
#include "platform/keyfile.h"
#include "platform/notice.h"
#include "platform/translation.h"
#include "vexa/textutil.h"

#include <charconv>
#include <cstring>

// Index 0 is the placeholder shown before a type is chosen; its path and program code are empty,
// so readers use indexes 1 to 3. Each other entry pairs a characteristic file with the program
// code its #KodProgramu line must carry.
const Vexa_TypCzujnika Vexa_TypyCzujnikow[VEXA_SENSOR_TYPES] = {
    {0, "wybierz typ czujnika", "", ""},
    {1, "czujnik platynowy Pt100, ch-ka wg PN-83/M-53852", "P:\\Vexa\\Dane\\ChkiTerm\\Pt100_01.Dan",
     "Ch-ka_Pt100"},
    {2, "czujnik niklowy Ni100, ch-ka wg PN-83/M-53852", "P:\\Vexa\\Dane\\ChkiTerm\\Ni100_01.Dan",
     "Ch-ka_Ni100"},
    {3, "czujnik miedzianny Cu100, ch-ka wg PN-83/M-53852",
     "P:\\Vexa\\Dane\\ChkiTerm\\Cu100_01.Dan", "Ch-ka_Cu100"},
};

namespace {

const char kErrorTitle[] = TRANSLATABLE("Vexa", "Wystąpił błąd.");
const char kCannotRead[] = TRANSLATABLE("Vexa", "Nie umiem odczytać zbioru danych wejściowych.");
// A value that marks a row to be left out of the table.
const double kSkipValue = 4294967296.0;

// The callbacks are held by reference and must outlive the Reader; file stays -1 until OpenInput
// succeeds.
struct Reader {
    explicit Reader(const Vexa_ReadCallbacks& cb) : callbacks(cb) {}
    const Vexa_ReadCallbacks& callbacks;
    int file = -1;
    bool cancelled = false;
    char line[KEYFILE_MAX_LINE + 1];
};

bool OpenInput(Reader& r, const char* path) {
    r.file = CVI_OpenFile(path, VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_ASCII);
    if (r.file >= 0) return true;
    ReportMessage(TranslatedText("Vexa", kErrorTitle), TranslatedText("Vexa", kCannotRead));
    return false;
}

// The cancel flag is tested before reading, so once a callback cancels, no further line is read in
// this or a later pass.
bool NextLine(Reader& r) {
    return !r.cancelled && ReadLine(r.file, r.line, KEYFILE_MAX_LINE) >= 0;
}

// Asks, after each line, whether the user cancelled.
void PollCancel(Reader& r) {
    const Vexa_ReadCallbacks& cb = r.callbacks;
    if (cb.cancelled != nullptr && cb.cancelled(cb.context)) r.cancelled = true;
}

// ---- keyword and data lines ----------------------------------------------------------

// A "#" line whose first word, directly after the "#", is keyword (letter case
// ignored); rest is set after it.
bool IsKeyword(const char* text, const char* keyword, const char** rest = nullptr) {
    KeyLine line;
    if (!SplitKeyLine(text, KEY_RIGHT_AFTER_HASH, &line) || !KeyIs(line, keyword)) return false;
    if (rest != nullptr) *rest = line.rest;
    return true;
}

// A decimal count; false when there is no digit. Large values stop at 10^9.
bool ParseCount(const char*& p, int* value) {
    // p moves past every digit even after the clamp: "12345678901" stops growing at 1234567890 and
    // is returned as 1000000000.
    if (*p < '0' || *p > '9') return false;
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (v < 1000000000) v = v * 10 + (*p - '0');
    *value = static_cast<int>(v < 1000000000 ? v : 1000000000);
    return true;
}

bool IsTypeOneLine(const char* line) {
    const char* rest = nullptr;
    int type = 0;
    if (!IsKeyword(line, "TYP", &rest)) return false;
    rest = SkipBlanks(rest);
    return ParseCount(rest, &type) && type == 1;
}

bool IsProgramLine(const char* line, const char* programCode) {
    const char* rest = nullptr;
    if (!IsKeyword(line, "KodProgramu", &rest)) return false;
    TextWord word = NextWord(&rest);
    return EqualsNoCaseN(word.start, word.length, programCode);
}

// "#DANE 2x3": columns, one separator character (blanks around it are allowed), rows.
bool ParseHeader(const char* line, int* columns, int* rows) {
    const char* p = nullptr;
    if (!IsKeyword(line, "DANE", &p)) return false;
    p = SkipBlanks(p);
    if (!ParseCount(p, columns)) return false;
    p = SkipBlanks(p);
    // Exactly one non-digit is skipped, so "2x3", "2 x 3" and "2;3" all give 2 columns and 3 rows;
    // "2 3" needs no separator at all.
    if (*p != '\0' && (*p < '0' || *p > '9')) ++p;
    p = SkipBlanks(p);
    return ParseCount(p, rows);
}

bool ParseNumber(const char*& p, double* value) {
    // std::from_chars rejects a leading plus, so it is stepped over; in "+-1" the plus is kept, so
    // the text fails rather than reading as negative.
    const char* start = (*p == '+' && p[1] != '-') ? p + 1 : p;
    auto [end, ec] = std::from_chars(start, start + std::strlen(start), *value);
    if (ec != std::errc() || end == start) return false;
    p = end;
    return true;
}

// Fills values[0..count) from a data line; what the line does not supply stays as it
// was. Numbers are separated by blanks, or by one comma or semicolon.
void ParseRow(const char* line, double* values, int count) {
    // Starts after the "#": "#1.5, 2;3" gives 1.5, 2 and 3, while "#1.5 abc" sets only the first
    // value.
    const char* p = line + 1;
    for (int c = 0; c < count; ++c) {
        p = SkipBlanks(p);
        double v = 0;
        if (!ParseNumber(p, &v)) return;
        values[c] = v;
        p = SkipBlanks(p);
        if (*p == ',' || *p == ';') ++p;
    }
}

// ---- table reader -------------------------------------------------------------------

// First pass: a type-1 file and, when asked for, of the named program. A table header
// before both were seen ends the pass unaccepted.
bool FirstPass(Reader& r, const char* programCode) {
    bool typeOne = false;
    // Without a program code this condition holds from the start, so the pass ends at the first
    // TYP 1 line and a #DANE line does not stop it.
    bool program = programCode == nullptr;
    while (!(typeOne && program) && NextLine(r)) {
        if (programCode != nullptr && IsKeyword(r.line, "DANE")) return false;
        typeOne = typeOne || IsTypeOneLine(r.line);
        program = program || IsProgramLine(r.line, programCode);
        PollCancel(r);
    }
    // A cancel on the last needed line still refuses the file, because PollCancel runs before the
    // loop condition is tested again.
    return typeOne && program && !r.cancelled;
}

struct Table {
    bool headerFound = false;
    int rows = 0;
    int expected = 1;
    double step = 0.0;
};

void TakeHeader(const Vexa_TableRequest& req, const char* line, Table& t) {
    int columns = 0;
    int rows = 0;
    if (!ParseHeader(line, &columns, &rows)) return;
    // Any header that parses sets expected, even one with another column count; headerFound then
    // stays false and later lines are still tried as headers.
    t.expected = rows;
    if (columns == req.columns) {
        t.headerFound = true;
        // "#DANE 2x4" gives 25 percent per row, so the fourth stored row reports 100.
        t.step = rows > 0 ? 100.0 / rows : 0.0;
    }
    if (req.rowLimit < t.expected) t.expected = req.rowLimit;
}

void TakeRow(const Vexa_TableRequest& req, Reader& r, Table& t) {
    double values[VEXA_MAX_COLUMNS];
    // All-ones bytes form a NaN, so columns the line leaves out read as NaN, and NaN never equals
    // kSkipValue.
    std::memset(values, 0xFF, sizeof values); // NaN with all bits set
    ParseRow(r.line, values, req.columns);
    for (int c = 0; c < req.columns; ++c)
        if (values[c] == kSkipValue) return;
    for (int c = 0; c < req.columns; ++c)
        req.arrays[c][t.rows] = values[c];
    ++t.rows;
    const Vexa_ReadCallbacks& cb = r.callbacks;
    // With 3 expected rows, the second stored row reports 2 rows and about 66.7 percent.
    if (cb.rowStored != nullptr) cb.rowStored(cb.context, t.rows, t.step * t.rows);
}

Table SecondPass(const Vexa_TableRequest& req, Reader& r) {
    Table t;
    while (t.rows < req.rowLimit && t.rows < t.expected && NextLine(r)) {
        // Lines without a leading "#" are ignored; once the header is found, every "#" line is
        // taken as a row.
        if (r.line[0] == '#') {
            if (!t.headerFound)
                TakeHeader(req, r.line, t);
            else
                TakeRow(req, r, t);
        }
        PollCancel(r);
    }
    return t;
}

// ---- comment reader -------------------------------------------------------------------

void Tell(const Vexa_ReadCallbacks& cb, void (*event)(void*)) {
    if (event != nullptr) event(cb.context);
}

// Only the first comment of a file is read.
void ReadComment(Reader& r) {
    const Vexa_ReadCallbacks& cb = r.callbacks;
    bool inside = false;
    bool ended = false;
    while (!ended && NextLine(r)) {
        if (!inside) {
            inside = IsKeyword(r.line, "STARTKOMEN");
            if (inside) Tell(cb, cb.commentStart);
        } else if (IsKeyword(r.line, "ENDKOMEN")) {
            Tell(cb, cb.commentEnd);
            ended = true;
        } else if (r.line[0] != '#' && r.line[0] != '\0' && cb.commentLine != nullptr) {
            cb.commentLine(cb.context, r.line);
        }
        PollCancel(r);
    }
}

} // namespace

bool Vexa_DataFileArgumentsOk(const char* path, const char* ending) {
    long size = 0;
    if (path == nullptr || path[0] == '\0' || ending == nullptr) return false;
    if (!GetFileInfo(path, &size) || size <= 0) return false;
    return EndsWithNoCase(Vexa_LastPathComponent(path), ending);
}

bool Vexa_TableArgumentsOk(const char* path, const char* ending, int columns,
                           double* const columnArrays[], const int* rowsRead) {
    if (columns < 1 || columns > VEXA_MAX_COLUMNS || columnArrays == nullptr || rowsRead == nullptr)
        return false;
    for (int c = 0; c < columns; ++c)
        if (columnArrays[c] == nullptr) return false;
    return Vexa_DataFileArgumentsOk(path, ending);
}

int Vexa_ParseTable(const Vexa_TableRequest& request, const Vexa_ReadCallbacks& callbacks,
                    int* rowsRead) {
    *rowsRead = 0;
    Reader r(callbacks);
    if (!OpenInput(r, request.path)) return -1;
    Table t;
    bool accepted = FirstPass(r, request.programCode);
    // The second pass must find the header from the first line on, so the file is rewound whether
    // or not it was accepted.
    SetFilePtr(r.file, 0, VAL_ABS);
    if (accepted) t = SecondPass(request, r);
    CVI_CloseFile(r.file);
    *rowsRead = t.rows;
    // headerFound can be true only after an accepted first pass, so a refused file returns 0 with
    // no rows.
    return t.headerFound ? 1 : 0;
}

int Vexa_ParseComment(const char* path, const Vexa_ReadCallbacks& callbacks) {
    Reader r(callbacks);
    if (!OpenInput(r, path)) return -1;
    ReadComment(r);
    CVI_CloseFile(r.file);
    return 0;
}
