// The data-file readers drive the progress and comment panels of "Vexa_G.Uir" while the
// parser of vexa/datafile.cpp reads.
#include "vexa/datafile_panel.h"

#include "platform/files.h"
#include "platform/userint.h"
#include "vexa/textutil.h"

#include <iterator>

// Filled by Vexa_OdczytNominalChkeCzujZeZbioru: column1 and column2 receive the two table columns
// and rows the number stored.
Vexa_NominalnaChka Vexa_NominalChkaCzuj;

namespace {

const char kPanelFile[] = VEXA_PANEL_FILE_NAME;
// The second place LoadVexaPanel looks for the panel file, after the current directory.
const char kPanelDir[] = "P:\\Vexa\\LWCVI\\";
// Text that fills the popup and caller text boxes until a comment starts.
const char kNoComment[] = "Brak komentarza";
const char kProgTitle[] = "Odczyt zbioru danych TYP1 z programu ";

// Control IDs bound to their names in the panel file; Vexa_DeclarePanelControls declares them
// before every load.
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

} // namespace

void Vexa_DeclarePanelControls(void) {
    DeclarePanelControls(kPanelFile, VEXA_PANEL_PROGRESS, kProgressControls,
                         static_cast<int>(std::size(kProgressControls)));
    DeclarePanelControls(kPanelFile, VEXA_PANEL_COMMENT, kCommentControls,
                         static_cast<int>(std::size(kCommentControls)));
}

namespace {

int LoadFrom(const char* file, int resource) {
    // The file's presence is tested first so a missing file gives 0; a LoadPanel result that is
    // not positive is turned into 0 as well.
    if (!GetFileInfo(file, nullptr)) return 0;
    int panel = LoadPanel(0, file, resource);
    return panel > 0 ? panel : 0;
}

// The panel file is looked for in the current directory, then in the maker's shared
// folder, then beside the program (where the build installs it). 0 when none loads:
// the file is then read without a popup.
int LoadVexaPanel(int resource) {
    Vexa_DeclarePanelControls();
    char path[MAX_PATHNAME_LEN + 1];
    int panel = LoadFrom(kPanelFile, resource);
    if (panel == 0) {
        Vexa_Join(path, sizeof path, kPanelDir, kPanelFile);
        panel = LoadFrom(path, resource);
    }
    // GetFullPathFromProject gives 0 when it found the path; only then is the third place tried.
    if (panel == 0 && GetFullPathFromProject(kPanelFile, path) == 0)
        panel = LoadFrom(path, resource);
    return panel;
}

// The popup shown while a file is read, with the caller's text box for a comment.
struct Popup {
    int panel = 0;  // 0 when it could not be loaded
    int cancel = 0; // its cancel button
    // -1 means no caller text box; ToCaller tests only callerPanel.
    int callerPanel = -1;
    int callerBox = -1;
};

void ShowPopup(const Popup& p) {
    if (p.panel > 0) InstallPopup(p.panel);
    // The wait cursor is shown even when no panel loaded, and ClosePopup resets it in either case.
    SetWaitCursor(1);
}

void ClosePopup(const Popup& p) {
    SetWaitCursor(0);
    if (p.panel > 0) {
        RemovePopup(p.panel);
        DiscardPanel(p.panel);
    }
}

// Looks, without waiting, for a commit of the cancel button.
bool CancelPressed(void* context) {
    const Popup& p = *static_cast<const Popup*>(context);
    if (p.panel <= 0) return false;
    bool cancelled = false;
    int panel = 0;
    int control = 0;
    // GetUserEvent with 0 does not wait; the loop drains queued commits, including those of other
    // controls, and ends at the first result that is not a commit, so a cancel press anywhere in
    // that run counts.
    while (GetUserEvent(0, &panel, &control) == EVENT_COMMIT)
        if (panel == p.panel && control == p.cancel) cancelled = true;
    return cancelled;
}

// ---- table readers ------------------------------------------------------------------

void ShowRow(void* context, int rows, double percent) {
    const Popup& p = *static_cast<const Popup*>(context);
    if (p.panel <= 0) return;
    SetCtrlVal(p.panel, VEXA_PROGRESS_PERCENT, percent);
    SetCtrlVal(p.panel, VEXA_PROGRESS_ROWS, rows);
}

Popup OpenProgress(const Vexa_TableRequest& req) {
    Popup p;
    p.panel = LoadVexaPanel(VEXA_PANEL_PROGRESS);
    p.cancel = VEXA_PROGRESS_CANCEL;
    if (p.panel > 0) {
        if (req.programCode != nullptr) {
            // Room for the prefix with its terminator and up to 130 characters of program code,
            // the size of Vexa_TypCzujnika::programCode.
            char title[sizeof kProgTitle + 130];
            Vexa_Join(title, sizeof title, kProgTitle, req.programCode);
            SetPanelAttribute(p.panel, ATTR_TITLE, title);
        }
        SetCtrlVal(p.panel, VEXA_PROGRESS_PERCENT, 0.0);
        SetCtrlVal(p.panel, VEXA_PROGRESS_ROWS, 0);
        // The rows indicator's maximum is rowLimit, the most rows SecondPass stores.
        SetCtrlAttribute(p.panel, VEXA_PROGRESS_ROWS, ATTR_MAX_VALUE, req.rowLimit);
    }
    ShowPopup(p);
    return p;
}

// True when a header with the requested columns was found in an accepted file.
bool ReadTable(const Vexa_TableRequest& req, int* rowsRead) {
    Popup p = OpenProgress(req);
    Vexa_ReadCallbacks callbacks{};
    // The Popup lives on this frame until ClosePopup, so the pointer stays valid for every
    // callback the parser makes.
    callbacks.context = &p;
    callbacks.cancelled = CancelPressed;
    callbacks.rowStored = ShowRow;
    int found = Vexa_ParseTable(req, callbacks, rowsRead);
    ClosePopup(p);
    return found == 1;
}

// ---- comment reader -------------------------------------------------------------------

bool ToCaller(const Popup& p) {
    return p.callerPanel != -1;
}

void ResetComment(const Popup& p) {
    if (p.panel > 0) {
        SetCtrlVal(p.panel, VEXA_COMMENT_STARTMARK, 0);
        SetCtrlVal(p.panel, VEXA_COMMENT_ENDMARK, 0);
        // Both LEDs go off and each text box holds only the kNoComment line until a comment
        // starts.
        ResetTextBox(p.panel, VEXA_COMMENT_TEXT, kNoComment);
    }
    if (ToCaller(p)) ResetTextBox(p.callerPanel, p.callerBox, kNoComment);
}

void BeginComment(void* context) {
    const Popup& p = *static_cast<const Popup*>(context);
    if (p.panel > 0) {
        SetCtrlVal(p.panel, VEXA_COMMENT_STARTMARK, 1);
        // The first text box line is the kNoComment placeholder set by ResetComment, so the
        // comment takes its place.
        DeleteTextBoxLine(p.panel, VEXA_COMMENT_TEXT, 0);
    }
    if (ToCaller(p)) DeleteTextBoxLine(p.callerPanel, p.callerBox, 0);
}

void AddCommentLine(void* context, const char* line) {
    const Popup& p = *static_cast<const Popup*>(context);
    if (p.panel > 0) InsertTextBoxLine(p.panel, VEXA_COMMENT_TEXT, -1, line);
    if (ToCaller(p)) InsertTextBoxLine(p.callerPanel, p.callerBox, -1, line);
}

void EndComment(void* context) {
    const Popup& p = *static_cast<const Popup*>(context);
    // Only the popup's end LED changes; the caller's box has nothing to mark.
    if (p.panel > 0) SetCtrlVal(p.panel, VEXA_COMMENT_ENDMARK, 1);
}

} // namespace

int Vexa_OdczytZbiorDanychTyp1(const char* path, const char* ending, int rowLimit, int columns,
                               double* const columnArrays[], int* rowsRead) {
    if (!Vexa_TableArgumentsOk(path, ending, columns, columnArrays, rowsRead)) return 1;
    // Returns 0 for any accepted arguments, whether or not a header was found; a nullptr program
    // code accepts a file of any program.
    ReadTable({path, rowLimit, columns, columnArrays, nullptr}, rowsRead);
    return 0;
}

int Vexa_OdczytZbiorDanychTyp1Prog(const char* path, const char* ending, int rowLimit, int columns,
                                   double* const columnArrays[], int* rowsRead,
                                   const char* programCode) {
    if (programCode == nullptr ||
        !Vexa_TableArgumentsOk(path, ending, columns, columnArrays, rowsRead))
        return 1;
    // 2 covers both a file without a matching header and one that could not be opened, since
    // Vexa_ParseTable's -1 is not 1.
    return ReadTable({path, rowLimit, columns, columnArrays, programCode}, rowsRead) ? 0 : 2;
}

int Vexa_OdczytKomentZeZbioru(const char* path, const char* ending, int panel, int textBox) {
    if (!Vexa_DataFileArgumentsOk(path, ending)) return 1;
    Popup p;
    p.panel = LoadVexaPanel(VEXA_PANEL_COMMENT);
    p.cancel = VEXA_COMMENT_CANCEL;
    // The caller's box is filled only when both panel and textBox differ from -1.
    if (panel != -1 && textBox != -1) {
        p.callerPanel = panel;
        p.callerBox = textBox;
    }
    ResetComment(p);
    ShowPopup(p);
    Vexa_ReadCallbacks callbacks{&p,           CancelPressed,  nullptr,
                                 BeginComment, AddCommentLine, EndComment};
    // The comment panel is displayed only after a read that opened the file, and only when a panel
    // loaded; the function returns 0 either way.
    if (Vexa_ParseComment(path, callbacks) == 0 && p.panel > 0) DisplayPanel(p.panel);
    ClosePopup(p);
    return 0;
}

int Vexa_OdczytNominalChkeCzujZeZbioru(int sensorType) {
    // Index 0 is the placeholder type, so only 1 to 3 are read; "dan" matches the ".Dan" endings
    // of the table's paths without regard to case.
    if (sensorType < 1 || sensorType >= VEXA_SENSOR_TYPES) return 1;
    const Vexa_TypCzujnika& type = Vexa_TypyCzujnikow[sensorType];
    double* const columns[2] = {Vexa_NominalChkaCzuj.column1, Vexa_NominalChkaCzuj.column2};
    // Returns 0, 1 or 2 as Vexa_OdczytZbiorDanychTyp1Prog does, reading at most VEXA_NOMINAL_ROWS
    // rows of two columns.
    return Vexa_OdczytZbiorDanychTyp1Prog(type.path, "dan", VEXA_NOMINAL_ROWS, 2, columns,
                                          &Vexa_NominalChkaCzuj.rows, type.programCode);
}
