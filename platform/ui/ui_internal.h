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
};

struct Panel {
    int handle = 0;
    int resource = 0;
    QString fileKey;
    QPointer<QWidget> widget;
    std::map<int, Control> controls;
    int closeControl = 0; // id of the control committed by the window's close button
};

bool started();
std::map<int, std::unique_ptr<Panel>>& panels();
Panel* findPanel(int handle);
// The control, or nullptr with *err set to UIE_BAD_HANDLE / UIE_BAD_CONTROL.
Control* findControl(int panel, int control, int* err);
int controlOfWidget(const Panel& p, const QWidget* w); // declared id owning w, or 0

CtrlCallbackPtr lookupCallback(const QString& name);
void commit(int panel, int control);
int tick(int panel, int control); // 1 when the callback ran
void queueEvent(int panel, int control);
void dropEventsOf(int panel);
bool isPopup(int panel);
void applyTimer(Control& c);
bool timersSuspended();

QLocale numberLocale();
void applyNumberLocale(QWidget* panelWidget);

// Host path of a Windows or host path; empty when it cannot be mapped.
QString hostPath(const char* path);
// Copies text as UTF-8 into buf (size bytes with the NUL), cut at a character
// boundary; 0, or UIE_TOO_SMALL when it was cut.
int copyOut(const QString& text, char* buf, int size);
QString fromUtf8(const char* text);

} // namespace ui
