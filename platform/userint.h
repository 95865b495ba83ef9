#pragma once
// User-interface services of the run-time engine: panels loaded from panel files,
// controls addressed by int ids, list boxes with check marks, text boxes, popups
// through one replaceable handler, timer controls and the event loop.
//
// Handles are positive ints. Functions return 0 (or a count/handle) on success and a
// negative UIE_* code on failure, and never throw.

// ---- events and callbacks ---------------------------------------------------------------
enum {
    EVENT_NONE = 0,
    EVENT_COMMIT = 1,     // the user finished a change of a control
    EVENT_TIMER_TICK = 2, // a timer control's interval elapsed
};

using CtrlCallbackPtr = int (*)(int panel, int control, int event, void* callbackData,
                                int eventData1, int eventData2);

// The program's table of callback names; panel files name their callbacks, and the
// loader looks the names up here. Registering the same name again replaces it.
struct CallbackEntry {
    const char* name;
    CtrlCallbackPtr fn;
};
int RegisterCallbacks(const CallbackEntry* table, int count);

// ---- control declarations ---------------------------------------------------------------
// Kinds a declared control must have in the panel file (checked by LoadPanel).
enum CtrlKind {
    CTRL_ANY = 0,
    CTRL_NUMERIC,    // editable number (QSpinBox / QDoubleSpinBox)
    CTRL_INDICATOR,  // read-only number (QLCDNumber, QProgressBar, read-only spin box or QLineEdit)
    CTRL_STRING,     // one line of text (QLineEdit, QLabel)
    CTRL_TEXTBOX,    // several lines (QPlainTextEdit / QTextEdit)
    CTRL_BUTTON,     // command button (QPushButton / QToolButton)
    CTRL_TOGGLE,     // on/off (QCheckBox / QRadioButton / checkable button)
    CTRL_LED,        // on/off indicator (checkable, property readOnly or disabled)
    CTRL_LIST,       // list box with check marks (QListWidget)
    CTRL_RING,       // selector (QComboBox)
    CTRL_TIMER,      // timer control (a placeholder widget with ctrlKind "timer")
    CTRL_STRIPCHART, // strip chart (a placeholder widget with ctrlKind "stripchart")
    CTRL_TABLE,      // table of text cells (QTableWidget)
};

// A control id bound to a widget's objectName, with the kind it must have.
struct CtrlBinding {
    int id;
    const char* objectName;
    CtrlKind kind;
};
// Declares the controls of panel `resourceId` in panel file `fileName` (compared by
// its last path part, letter case ignored). Must precede LoadPanel of that panel.
// Only declared controls raise events.
int DeclarePanelControls(const char* fileName, int resourceId, const CtrlBinding* controls,
                         int count);

// ---- panels -----------------------------------------------------------------------------
// Loads a new instance of panel `resourceId` from the panel file `fileName` (a Windows
// or host path). parentPanel 0 = top-level. Returns a handle > 0, or a negative code;
// the reason (naming the file, the panel and the control) is in GetPanelLoadError().
int LoadPanel(int parentPanel, const char* fileName, int resourceId);
const char* GetPanelLoadError(void);
// Keys of a panel (properties of the panel in its file): Enter commits the control named by
// "enterCtrl" (a focused command button takes Enter for itself), Escape the one named by
// "escapeCtrl", as a click on it would; a field that uses the key itself keeps it.
int DisplayPanel(int panel);
int HidePanel(int panel);
int DiscardPanel(int panel);
int InstallPopup(int panel); // shows the panel modally (events of other panels blocked)
int RemovePopup(int panel);  // 0 removes the topmost popup

// Next commit event of any panel whose callback is not bound, or of a popup:
// wait 0 returns at once (EVENT_NONE when nothing is pending), wait 1 blocks.
int GetUserEvent(int wait, int* panel, int* control);

// ---- attributes -------------------------------------------------------------------------
enum {
    ATTR_DIMMED = 1,        // int 0/1
    ATTR_TEXT_COLOR,        // int 0xRRGGBB
    ATTR_MIN_VALUE,         // double
    ATTR_MAX_VALUE,         // double
    ATTR_INTERVAL,          // double seconds (timer)
    ATTR_ENABLED,           // int 0/1 (timer)
    ATTR_VISIBLE,           // int 0/1 (control or panel)
    ATTR_LABEL_TEXT,        // text
    ATTR_TOOLTIP_TEXT,      // text (list items, table cells, controls)
    ATTR_TEXT_BGCOLOR,      // int 0xRRGGBB (list items); -1 back to the list's own colours
    ATTR_POINTS_PER_SCREEN, // int (strip chart): points of each trace shown across the chart
    ATTR_CELL_MARK,         // int CELL_MARK_* (table cells): a coloured mark before the text
    ATTR_TIME_SPAN,         // double seconds (time chart): the time shown across the chart
    ATTR_CHART_NOW,         // double WallClock() seconds (time chart): the time at the right edge
    ATTR_GAP_SECONDS,       // double seconds (time chart): points further apart are not joined
    ATTR_TITLE = 100,       // panel title text
};
int SetCtrlAttribute(int panel, int control, int attribute, int value);
int SetCtrlAttribute(int panel, int control, int attribute, double value);
int SetCtrlAttribute(int panel, int control, int attribute, const char* value);
int GetCtrlAttribute(int panel, int control, int attribute, int* value);
int GetCtrlAttribute(int panel, int control, int attribute, double* value);
int SetPanelAttribute(int panel, int attribute, const char* value);
int SetPanelAttribute(int panel, int attribute, int value);
int GetPanelAttribute(int panel, int attribute, char* value, int size);
int GetPanelAttribute(int panel, int attribute, int* value);

// ---- values -----------------------------------------------------------------------------
// Values set by the program never raise a commit event.
int SetCtrlVal(int panel, int control, int value);
int SetCtrlVal(int panel, int control, double value);
int SetCtrlVal(int panel, int control, const char* value);
int GetCtrlVal(int panel, int control, int* value);
int GetCtrlVal(int panel, int control, unsigned char* value);
int GetCtrlVal(int panel, int control, double* value);
int GetCtrlVal(int panel, int control, char* value, int size);
// A control's value as T (int, unsigned char or double); T's zero when it cannot be read.
template <typename T> T CtrlValue(int panel, int control) {
    T value{};
    GetCtrlVal(panel, control, &value);
    return value;
}
int GetActiveCtrl(int panel);              // id of the control with the input focus, or 0
int SetActiveCtrl(int panel, int control); // gives a control the input focus

// ---- list boxes (with check marks) ------------------------------------------------------
int InsertListItem(int panel, int control, int index, const char* label, int value); // -1 appends
int ReplaceListItem(int panel, int control, int index, const char* label, int value);
int CheckListItem(int panel, int control, int index, int checked);
int IsListItemChecked(int panel, int control, int index, int* checked);
int GetIndexFromValue(int panel, int control, int* index, int value);
int GetValueFromIndex(int panel, int control, int index, int* value);
int GetCtrlIndex(int panel, int control, int* index); // current item, -1 when none
int SetCtrlIndex(int panel, int control, int index);
int GetNumListItems(int panel, int control, int* count);
int GetLabelFromIndex(int panel, int control, int index, char* label, int size);
// Colours (ATTR_TEXT_COLOR, ATTR_TEXT_BGCOLOR; -1 back to the list's own) and tool tip
// (ATTR_TOOLTIP_TEXT) of one item; its label and check mark stay. Raises no commit.
int SetListItemAttribute(int panel, int control, int index, int attribute, int value);
int SetListItemAttribute(int panel, int control, int index, int attribute, const char* value);
int GetListItemAttribute(int panel, int control, int index, int attribute, int* value);

// ---- strip charts -----------------------------------------------------------------------
// A strip chart shows the last ATTR_POINTS_PER_SCREEN points of each of its traces (named by
// the placeholder's property "traces", comma separated), the newest at the right edge; the y
// axis fits what is shown.
// Appends count values, taken by the traces in turn: with two traces, values holds trace 1,
// trace 2, trace 1, trace 2... (count a multiple of the trace count). A hidden chart only
// keeps the points and draws them when it is shown.
int PlotStripChart(int panel, int control, const double* values, int count);
int ClearStripChart(int panel, int control);
// Copies at most max of the points that trace (from 0) keeps, oldest first; returns how many
// it keeps.
int GetStripChartPoints(int panel, int control, int trace, double* values, int max);

// A time chart (placeholder property "timeAxis" true) places each point at its time, with
// HH:MM labels under it: it shows the ATTR_TIME_SPAN seconds up to ATTR_CHART_NOW, which the
// program moves on with its clock and which a newer point moves on by itself. Points further
// apart than ATTR_GAP_SECONDS are not joined: the line breaks, and a point alone is drawn as a
// dot. Points older than the span scroll out. One value per trace, at `time` (WallClock()
// seconds); PlotStripChart on a time chart plots at the current time.
int PlotStripChartAt(int panel, int control, double time, const double* values, int count);
// Lines the chart draws for a trace: one per run of joined points (a dot counts as one).
int GetStripChartSegments(int panel, int control, int trace);

// ---- tables -----------------------------------------------------------------------------
// A table of text cells addressed by row and column (from 0); a cell's text, colours
// (ATTR_TEXT_COLOR, ATTR_TEXT_BGCOLOR; -1 back to the table's own), mark (ATTR_CELL_MARK) and
// tool tip (ATTR_TOOLTIP_TEXT); its column headers are the panel file's. Rows are chosen whole;
// choosing one raises no commit. A table beside a list box (property "rowsOf" naming it) has
// one row per item of the list, in line with it, and selects and scrolls with it.
enum { CELL_MARK_NONE = 0, CELL_MARK_GOOD, CELL_MARK_ERROR, CELL_MARK_MUTED, CELL_MARK_OFF };
int InsertTableRows(int panel, int control, int index, int count); // -1 appends
int SetNumTableRows(int panel, int control, int count); // adds empty rows or drops the last
int GetNumTableRows(int panel, int control, int* count);
int SetTableCellVal(int panel, int control, int row, int column, const char* text);
int GetTableCellVal(int panel, int control, int row, int column, char* text, int size);
int SetTableCellAttribute(int panel, int control, int row, int column, int attribute, int value);
int SetTableCellAttribute(int panel, int control, int row, int column, int attribute,
                          const char* value);
int GetTableCellAttribute(int panel, int control, int row, int column, int attribute, int* value);
int GetActiveTableRow(int panel, int control, int* row); // -1 when none is chosen
int SetActiveTableRow(int panel, int control, int row);  // -1 chooses none

// ---- desktop ----------------------------------------------------------------------------
// A short message in the desktop's notification area, where the desktop has one: 1 when it
// was shown, 0 when there is none. Never waits for the user.
int ShowDesktopNotification(const char* title, const char* text);
using NotificationHandler = int (*)(const char* title, const char* text);
NotificationHandler SetNotificationHandler(NotificationHandler handler); // nullptr: the real one
// Opens a folder (a Windows or host path) in the desktop's file manager; 0, or a negative code.
int OpenFolderInDesktop(const char* path);

// ---- text boxes -------------------------------------------------------------------------
int InsertTextBoxLine(int panel, int control, int index, const char* text); // -1 appends
int DeleteTextBoxLine(int panel, int control, int index);
int ResetTextBox(int panel, int control, const char* text);
int GetNumTextBoxLines(int panel, int control, int* count);
int GetTextBoxLine(int panel, int control, int index, char* text, int size);

// ---- panel-state files ------------------------------------------------------------------
// Keeps the values of a panel's declared controls under a state index in a file.
int SavePanelState(int panel, const char* fileName, int stateIndex);
int RecallPanelState(int panel, const char* fileName, int stateIndex);

// ---- system -----------------------------------------------------------------------------
enum { ATTR_USE_LOCALIZED_DECIMAL_SYMBOL = 1 };
int SetSystemAttribute(int attribute, int value);
int SetWaitCursor(int on);

// ---- popups -----------------------------------------------------------------------------
enum { POPUP_MESSAGE = 1, POPUP_GENERIC, POPUP_PROMPT, POPUP_FILE };
struct PopupRequest {
    int kind;
    const char* title;
    const char* text;
    const char* buttons[3]; // POPUP_GENERIC: labels, nullptr or "" when absent
    int enterButton;        // POPUP_GENERIC: button that answers Enter
    int escapeButton;       // POPUP_GENERIC: answer of the Escape key
};
// A handler answers a popup: the button number (1..3) or escapeButton for a generic
// popup, 0 for a message, for a prompt 0 with `answer` filled (or negative if cancelled), and
// for a file (text: the proposed path, buttons[0]: the file types) 1 with the chosen host
// path in `answer` (or 0 when none was chosen).
using PopupHandler = int (*)(const PopupRequest& request, char* answer, int answerSize);
PopupHandler SetPopupHandler(PopupHandler handler); // nullptr restores real dialogs
int MessagePopup(const char* title, const char* message);
int GenericMessagePopup(const char* title, const char* message, const char* button1,
                        const char* button2, const char* button3, int enterButton,
                        int escapeButton);
int PromptPopup(const char* title, const char* prompt, char* answer, int maxLength);
// Asks for a file to write: defaultDirectory (Windows or host path) and defaultFileName are
// proposed, fileTypes is a ';'-separated list of patterns ("*.pdf;*.csv"). 1 with the host
// path in pathName (size bytes with the NUL), 0 when none was chosen, or a negative code.
int FileSelectPopup(const char* defaultDirectory, const char* defaultFileName,
                    const char* fileTypes, const char* title, char* pathName, int size);

// ---- engine and event loop --------------------------------------------------------------
// Starts the engine; returns 1 on success and 0 on failure (then main returns -1).
int InitCVIRTE(int argc, char* argv[]);
int RunUserInterface(void); // runs until QuitUserInterface; returns its code
int QuitUserInterface(int code);
int ProcessSystemEvents(void); // handles pending events without waiting
// While held, the passes of the event loop leave indicator writes unshown; a read of the
// value, a panel-state save or a discard still shows them, and so does the release.
void HoldIndicatorUpdates(int hold);
int SuspendTimerCallbacks(void);
int ResumeTimerCallbacks(void);
// SIGINT and SIGTERM act like a request to close this panel's window (its close control
// is committed), so the program quits as through its quit control.
int InstallQuitSignalPanel(int panel);

// Codes of failures.
enum {
    UIE_BAD_HANDLE = -1,
    UIE_BAD_CONTROL = -2,
    UIE_BAD_ATTRIBUTE = -3,
    UIE_BAD_INDEX = -4,
    UIE_FILE_NOT_FOUND = -5,
    UIE_BAD_PANEL_FILE = -6,
    UIE_NO_SUCH_PANEL = -7,
    UIE_CONTROL_MISMATCH = -8,
    UIE_NO_SUCH_CALLBACK = -9,
    UIE_NOT_STARTED = -10,
    UIE_TOO_SMALL = -11,
};
