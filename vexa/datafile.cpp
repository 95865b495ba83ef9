#include "vexa/datafile.h"

#include "platform/files.h"
#include "platform/userint.h"
#include "vexa/textutil.h"

#include <charconv>
#include <cstring>
#include <iterator>

const Vexa_TypCzujnika Vexa_TypyCzujnikow[VEXA_SENSOR_TYPES] = {
    {0, "wybierz typ czujnika", "", ""},
    {1, "czujnik platynowy Pt100, ch-ka wg PN-83/M-53852", "P:\\Vexa\\Dane\\ChkiTerm\\Pt100_01.Dan",
     "Ch-ka_Pt100"},
    {2, "czujnik niklowy Ni100, ch-ka wg PN-83/M-53852", "P:\\Vexa\\Dane\\ChkiTerm\\Ni100_01.Dan",
     "Ch-ka_Ni100"},
    {3, "czujnik miedzianny Cu100, ch-ka wg PN-83/M-53852",
     "P:\\Vexa\\Dane\\ChkiTerm\\Cu100_01.Dan", "Ch-ka_Cu100"},
};

Vexa_NominalnaChka Vexa_NominalChkaCzuj;

namespace {

enum { kLineLen = 600 };
const char kPanelFile[] = "Vexa_G.Uir";
const char kPanelDir[] = "P:\\Vexa\\LWCVI\\";
const char kErrorTitle[] = "Wystąpił błąd.";
const char kCannotRead[] = "Nie umiem odczytać zbioru danych wejściowych.";
const char kNoComment[] = "Brak komentarza";
const char kProgTitle[] = "Odczyt zbioru danych TYP1 z programu ";
// A value that marks a row to be left out of the table.
const double kSkipValue = 4294967296.0;

const CtrlBinding kProgressControls[] = {
    {VEXA_PROGRESS_PERCENT, "PERCENT", CTRL_INDICATOR},
    {VEXA_PROGRESS_ROWS, "ROWS", CTRL_INDICATOR},
    {VEXA_PROGRESS_CANCEL, "CANCEL", CTRL_BUTTON},
};
const CtrlBinding kCommentControls[] = {
    {VEXA_COMMENT_STARTMARK, "STARTMARK", CTRL_LED},
    {VEXA_COMMENT_ENDMARK, "ENDMARK", CTRL_LED},
    {VEXA_COMMENT_TEXT, "COMMENT", CTRL_TEXTBOX},
    {VEXA_COMMENT_CANCEL, "COMMENT_CANCEL", CTRL_BUTTON},
};

// ---- the library's panels ------------------------------------------------------------

int LoadFrom(const char* file, int resource) {
    if (!GetFileInfo(file, nullptr)) return 0;
    int panel = LoadPanel(0, file, resource);
    return panel > 0 ? panel : 0;
}

// The panel file is looked for in the current directory, then in the maker's shared
// folder, then beside the program (where the build installs it). 0 when none loads:
// the file is then read without a popup.
int LoadVexaPanel(int resource) {
    DeclarePanelControls(kPanelFile, VEXA_PANEL_PROGRESS, kProgressControls,
                         static_cast<int>(std::size(kProgressControls)));
    DeclarePanelControls(kPanelFile, VEXA_PANEL_COMMENT, kCommentControls,
                         static_cast<int>(std::size(kCommentControls)));
    char path[MAX_PATHNAME_LEN + 1];
    int panel = LoadFrom(kPanelFile, resource);
    if (panel == 0) {
        Vexa_Join(path, sizeof path, kPanelDir, kPanelFile);
        panel = LoadFrom(path, resource);
    }
    if (panel == 0 && GetFullPathFromProject(kPanelFile, path) == 0)
        panel = LoadFrom(path, resource);
    return panel;
}

struct Reader {
    int file = -1;
    int panel = 0;  // the popup, 0 when it could not be loaded
    int cancel = 0; // its cancel button
    bool cancelled = false;
    char line[kLineLen + 1];
};

void ShowPopup(Reader& r) {
    if (r.panel > 0) InstallPopup(r.panel);
    SetWaitCursor(1);
}

void ClosePopup(Reader& r) {
    SetWaitCursor(0);
    if (r.panel > 0) {
        RemovePopup(r.panel);
        DiscardPanel(r.panel);
    }
}

// Looks, without waiting, for a commit of the cancel button.
void PollCancel(Reader& r) {
    if (r.panel <= 0) return;
    int panel = 0;
    int control = 0;
    while (GetUserEvent(0, &panel, &control) == EVENT_COMMIT)
        if (panel == r.panel && control == r.cancel) r.cancelled = true;
}

bool OpenInput(Reader& r, const char* path) {
    r.file = CVI_OpenFile(path, VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_ASCII);
    if (r.file >= 0) return true;
    MessagePopup(kErrorTitle, kCannotRead);
    return false;
}

bool NextLine(Reader& r) {
    return !r.cancelled && ReadLine(r.file, r.line, kLineLen) >= 0;
}

// ---- keyword and data lines ----------------------------------------------------------

// A "#" line whose first word is keyword (letter case ignored); rest is set after it.
bool IsKeyword(const char* line, const char* keyword, const char** rest = nullptr) {
    if (line[0] != '#') return false;
    const char* p = line + 1;
    size_t n = std::strlen(keyword);
    char word[32] = {0};
    size_t len = 0;
    while (p[len] != '\0' && !Vexa_IsBlank(p[len]) && len < sizeof word - 1) {
        word[len] = p[len];
        ++len;
    }
    if (len != n || (p[len] != '\0' && !Vexa_IsBlank(p[len])) || !Vexa_EqualNoCase(word, keyword))
        return false;
    if (rest != nullptr) *rest = p + len;
    return true;
}

// A decimal count; false when there is no digit. Large values stop at 10^9.
bool ParseCount(const char*& p, int* value) {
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
    rest = Vexa_SkipBlanks(rest);
    return ParseCount(rest, &type) && type == 1;
}

bool IsProgramLine(const char* line, const char* programCode) {
    const char* rest = nullptr;
    if (!IsKeyword(line, "KodProgramu", &rest)) return false;
    rest = Vexa_SkipBlanks(rest);
    char word[kLineLen + 1];
    size_t len = 0;
    while (rest[len] != '\0' && !Vexa_IsBlank(rest[len]))
        ++len;
    std::memcpy(word, rest, len);
    word[len] = '\0';
    return Vexa_EqualNoCase(word, programCode);
}

// "#DANE 2x3": columns, one separator character (blanks around it are allowed), rows.
bool ParseHeader(const char* line, int* columns, int* rows) {
    const char* p = nullptr;
    if (!IsKeyword(line, "DANE", &p)) return false;
    p = Vexa_SkipBlanks(p);
    if (!ParseCount(p, columns)) return false;
    p = Vexa_SkipBlanks(p);
    if (*p != '\0' && (*p < '0' || *p > '9')) ++p;
    p = Vexa_SkipBlanks(p);
    return ParseCount(p, rows);
}

bool ParseNumber(const char*& p, double* value) {
    const char* start = (*p == '+' && p[1] != '-') ? p + 1 : p;
    auto [end, ec] = std::from_chars(start, start + std::strlen(start), *value);
    if (ec != std::errc() || end == start) return false;
    p = end;
    return true;
}

// Fills values[0..count) from a data line; what the line does not supply stays as it
// was. Numbers are separated by blanks, or by one comma or semicolon.
void ParseRow(const char* line, double* values, int count) {
    const char* p = line + 1;
    for (int c = 0; c < count; ++c) {
        p = Vexa_SkipBlanks(p);
        double v = 0;
        if (!ParseNumber(p, &v)) return;
        values[c] = v;
        p = Vexa_SkipBlanks(p);
        if (*p == ',' || *p == ';') ++p;
    }
}

// ---- table readers ------------------------------------------------------------------

struct TableRequest {
    const char* path;
    int rowLimit;
    int columns;
    double* const* arrays;
    const char* programCode; // nullptr: any program
};

bool FileArgumentsOk(const char* path, const char* ending) {
    long size = 0;
    if (path == nullptr || path[0] == '\0' || ending == nullptr) return false;
    if (!GetFileInfo(path, &size) || size <= 0) return false;
    return Vexa_EndsWithNoCase(Vexa_LastPathComponent(path), ending);
}

bool TableArgumentsOk(const char* path, const char* ending, int columns,
                      double* const columnArrays[], const int* rowsRead) {
    if (columns < 1 || columns > VEXA_MAX_COLUMNS || columnArrays == nullptr || rowsRead == nullptr)
        return false;
    for (int c = 0; c < columns; ++c)
        if (columnArrays[c] == nullptr) return false;
    return FileArgumentsOk(path, ending);
}

// First pass: a type-1 file and, when asked for, of the named program. A table header
// before both were seen ends the pass unaccepted.
bool FirstPass(Reader& r, const char* programCode) {
    bool typeOne = false;
    bool program = programCode == nullptr;
    while (!(typeOne && program) && NextLine(r)) {
        if (programCode != nullptr && IsKeyword(r.line, "DANE")) return false;
        typeOne = typeOne || IsTypeOneLine(r.line);
        program = program || IsProgramLine(r.line, programCode);
        PollCancel(r);
    }
    return typeOne && program && !r.cancelled;
}

struct Table {
    bool headerFound = false;
    int rows = 0;
    int expected = 1;
    double step = 0.0;
};

void TakeHeader(const TableRequest& req, const char* line, Table& t) {
    int columns = 0;
    int rows = 0;
    if (!ParseHeader(line, &columns, &rows)) return;
    t.expected = rows;
    if (columns == req.columns) {
        t.headerFound = true;
        t.step = rows > 0 ? 100.0 / rows : 0.0;
    }
    if (req.rowLimit < t.expected) t.expected = req.rowLimit;
}

void TakeRow(const TableRequest& req, Reader& r, Table& t) {
    double values[VEXA_MAX_COLUMNS];
    std::memset(values, 0xFF, sizeof values); // NaN with all bits set
    ParseRow(r.line, values, req.columns);
    for (int c = 0; c < req.columns; ++c)
        if (values[c] == kSkipValue) return;
    for (int c = 0; c < req.columns; ++c)
        req.arrays[c][t.rows] = values[c];
    ++t.rows;
    if (r.panel > 0) {
        SetCtrlVal(r.panel, VEXA_PROGRESS_PERCENT, t.step * t.rows);
        SetCtrlVal(r.panel, VEXA_PROGRESS_ROWS, t.rows);
    }
}

Table SecondPass(const TableRequest& req, Reader& r) {
    Table t;
    while (t.rows < req.rowLimit && t.rows < t.expected && NextLine(r)) {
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

Reader OpenProgress(const TableRequest& req) {
    Reader r;
    r.panel = LoadVexaPanel(VEXA_PANEL_PROGRESS);
    r.cancel = VEXA_PROGRESS_CANCEL;
    if (r.panel > 0) {
        if (req.programCode != nullptr) {
            char title[sizeof kProgTitle + 130];
            Vexa_Join(title, sizeof title, kProgTitle, req.programCode);
            SetPanelAttribute(r.panel, ATTR_TITLE, title);
        }
        SetCtrlVal(r.panel, VEXA_PROGRESS_PERCENT, 0.0);
        SetCtrlVal(r.panel, VEXA_PROGRESS_ROWS, 0);
        SetCtrlAttribute(r.panel, VEXA_PROGRESS_ROWS, ATTR_MAX_VALUE, req.rowLimit);
    }
    ShowPopup(r);
    return r;
}

// Both passes; true when a header with the requested columns was found in an accepted
// file. The rows stored so far are counted in *rowsRead, also after a cancel.
bool ReadTable(const TableRequest& req, int* rowsRead) {
    *rowsRead = 0;
    Reader r = OpenProgress(req);
    Table t;
    if (OpenInput(r, req.path)) {
        bool accepted = FirstPass(r, req.programCode);
        SetFilePtr(r.file, 0, VAL_ABS);
        if (accepted) t = SecondPass(req, r);
        CVI_CloseFile(r.file);
    }
    ClosePopup(r);
    *rowsRead = t.rows;
    return t.headerFound;
}

// ---- comment reader -------------------------------------------------------------------

struct CommentTarget {
    int viewer;
    int panel; // the caller's, or -1
    int textBox;
};

void ResetComment(const CommentTarget& to) {
    if (to.viewer > 0) {
        SetCtrlVal(to.viewer, VEXA_COMMENT_STARTMARK, 0);
        SetCtrlVal(to.viewer, VEXA_COMMENT_ENDMARK, 0);
        ResetTextBox(to.viewer, VEXA_COMMENT_TEXT, kNoComment);
    }
    if (to.panel != -1) ResetTextBox(to.panel, to.textBox, kNoComment);
}

void BeginComment(const CommentTarget& to) {
    if (to.viewer > 0) {
        SetCtrlVal(to.viewer, VEXA_COMMENT_STARTMARK, 1);
        DeleteTextBoxLine(to.viewer, VEXA_COMMENT_TEXT, 0);
    }
    if (to.panel != -1) DeleteTextBoxLine(to.panel, to.textBox, 0);
}

void AddCommentLine(const CommentTarget& to, const char* line) {
    if (to.viewer > 0) InsertTextBoxLine(to.viewer, VEXA_COMMENT_TEXT, -1, line);
    if (to.panel != -1) InsertTextBoxLine(to.panel, to.textBox, -1, line);
}

// Only the first comment of a file is read.
void ReadComment(Reader& r, const CommentTarget& to) {
    bool inside = false;
    bool ended = false;
    while (!ended && NextLine(r)) {
        if (!inside) {
            if (IsKeyword(r.line, "STARTKOMEN")) {
                BeginComment(to);
                inside = true;
            }
        } else if (IsKeyword(r.line, "ENDKOMEN")) {
            if (to.viewer > 0) SetCtrlVal(to.viewer, VEXA_COMMENT_ENDMARK, 1);
            ended = true;
        } else if (r.line[0] != '#' && r.line[0] != '\0') {
            AddCommentLine(to, r.line);
        }
        PollCancel(r);
    }
}

} // namespace

int Vexa_OdczytZbiorDanychTyp1(const char* path, const char* ending, int rowLimit, int columns,
                               double* const columnArrays[], int* rowsRead) {
    if (!TableArgumentsOk(path, ending, columns, columnArrays, rowsRead)) return 1;
    ReadTable({path, rowLimit, columns, columnArrays, nullptr}, rowsRead);
    return 0;
}

int Vexa_OdczytZbiorDanychTyp1Prog(const char* path, const char* ending, int rowLimit, int columns,
                                   double* const columnArrays[], int* rowsRead,
                                   const char* programCode) {
    if (programCode == nullptr || !TableArgumentsOk(path, ending, columns, columnArrays, rowsRead))
        return 1;
    return ReadTable({path, rowLimit, columns, columnArrays, programCode}, rowsRead) ? 0 : 2;
}

int Vexa_OdczytKomentZeZbioru(const char* path, const char* ending, int panel, int textBox) {
    if (!FileArgumentsOk(path, ending)) return 1;
    Reader r;
    r.panel = LoadVexaPanel(VEXA_PANEL_COMMENT);
    r.cancel = VEXA_COMMENT_CANCEL;
    bool toCaller = panel != -1 && textBox != -1;
    CommentTarget to{r.panel, toCaller ? panel : -1, textBox};
    ResetComment(to);
    ShowPopup(r);
    if (OpenInput(r, path)) {
        ReadComment(r, to);
        CVI_CloseFile(r.file);
        if (r.panel > 0) DisplayPanel(r.panel);
    }
    ClosePopup(r);
    return 0;
}

int Vexa_OdczytNominalChkeCzujZeZbioru(int sensorType) {
    if (sensorType < 1 || sensorType >= VEXA_SENSOR_TYPES) return 1;
    const Vexa_TypCzujnika& type = Vexa_TypyCzujnikow[sensorType];
    double* const columns[2] = {Vexa_NominalChkaCzuj.column1, Vexa_NominalChkaCzuj.column2};
    return Vexa_OdczytZbiorDanychTyp1Prog(type.path, "dan", VEXA_NOMINAL_ROWS, 2, columns,
                                          &Vexa_NominalChkaCzuj.rows, type.programCode);
}
