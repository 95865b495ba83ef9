#pragma once
// Shared state of the user-interface services: panels by handle, their declared
// controls, and the helpers every service file uses.
#include "platform/userint.h"

#include <QLocale>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

class QLineEdit;
class QStyle;
class QTimer;

namespace ui {

struct Control {
    int id = 0;
    CtrlKind kind = CTRL_ANY;
    QPointer<QWidget> widget;
    CtrlCallbackPtr callback = nullptr;
    QTimer* timer = nullptr; // timer controls only; owned by the widget
    bool timerEnabled = false;
    double interval = 1.0;
    bool inTick = false;
    // What the control shows, kept here so that a write is compared and formatted
    // without asking the widget. Read-only indicators (displays, the level bar) take a
    // write into `number` and show it at the next pass of the event loop.
    bool shapeKnown = false; // format, precision and indicator taken from the widget
    bool indicator = false;
    bool levelBar = false; // a progress bar: shows whole numbers
    char format = 'g';
    int precision = 6;
    bool hasNumber = false; // it shows `number`, as `text` for a text display
    bool integral = false;
    bool pending = false; // `number` not shown yet
    double number = 0;
    QString text;
    int dimmed = -1;        // last ATTR_DIMMED written; -1 not known
    QPointer<QObject> part; // what the loader put into the control (a strip chart), once found
};

// Look-ups on a hot path (a record writes a dozen controls) go through a table by number
// beside the map that owns the entries; numbers from 1 up to kTableLimit are put in it, the
// others are found in the map.
constexpr int kTableLimit = 4096;
template <class T> void putInTable(std::vector<T*>& table, int n, T* entry) {
    if (n <= 0 || n >= kTableLimit) return;
    if (table.size() <= static_cast<size_t>(n)) table.resize(static_cast<size_t>(n) + 1, nullptr);
    table[static_cast<size_t>(n)] = entry;
}
template <class T> bool inTable(const std::vector<T*>& table, int n) {
    return n > 0 && static_cast<size_t>(n) < table.size();
}

struct Panel {
    int handle = 0;
    int resource = 0;
    QString fileKey;
    QPointer<QWidget> widget;
    std::map<int, Control> controls;
    std::vector<Control*> byId; // controls by id (putInTable), made once they are all in
    int closeControl = 0;       // id of the control committed by the window's close button
    int enterControl = 0;       // ...by the Enter key
    int escapeControl = 0;      // ...by the Escape key
};

bool started();
// The application's style: the platform's, with the looks of displays and level bars kept.
QStyle* makeStyle();
// Quit requests from outside the program (SIGINT and SIGTERM on Linux, Ctrl+C and the
// console's closing on Windows) reach the program's thread as a call of onQuitRequest(),
// which closes the quit panel. installQuitRequests: 0, or UIE_NOT_STARTED (quit_requests_*).
int installQuitRequests();
void onQuitRequest();
std::map<int, std::unique_ptr<Panel>>& panels();
void indexPanel(int handle, Panel* p); // as a panel enters panels() (nullptr: as it leaves)
Panel* findPanel(int handle);
// The control, or nullptr with *err set to UIE_BAD_HANDLE / UIE_BAD_CONTROL.
Control* findControl(int panel, int control, int* err);
int controlOfWidget(const Panel& p, const QWidget* w); // declared id owning w, or 0

// Writes to indicators waiting for the next pass of the event loop: shown now (all, or
// those of one panel) before a value is read, a panel state saved or a panel discarded.
void applyPending();
void applyPending(int panel);
// While indicator updates are held, a widget that changed asks here to have the area drawn
// again at the release (true), instead of at the next pass of the event loop (false: update
// it now).
bool redrawAtRelease(QWidget* w, const QRect& area);

CtrlCallbackPtr lookupCallback(const QString& name);
void commit(int panel, int control);
int tick(int panel, int control); // 1 when the callback ran
void queueEvent(int panel, int control);
void dropEventsOf(int panel);
bool isPopup(int panel);
void applyTimer(Control& c);
bool timersSuspended();

// Strip charts: the chart put into a placeholder widget, its attributes.
void makeStripChart(QWidget* placeholder);
int stripChartAttribute(QWidget* w, int attribute, double value);
int stripChartAttribute(QWidget* w, int attribute, double* value);

// A read-only display of a number draws its frame and text itself (displays.cpp).
void paintDisplay(QLineEdit* display);

// Tables: the look of a table, and its rows in line with a list beside it.
void makeTable(QWidget* table);

const QLocale& numberLocale(); // one object per setting of the decimal symbol
void applyNumberLocale(QWidget* panelWidget);

// Host path of a Windows or host path; empty when it cannot be mapped.
QString hostPath(const char* path);
// Copies text as UTF-8 into buf (size bytes with the NUL), cut at a character
// boundary; 0, or UIE_TOO_SMALL when it was cut.
int copyOut(const QString& text, char* buf, int size);
QString fromUtf8(const char* text);

} // namespace ui
