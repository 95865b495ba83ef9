// Panels by handle: display, hide, discard, modal popups, panel attributes, and the
// dispatch of commit and timer events to the callbacks bound by name.
#include "platform/qt_access.h"
#include "platform/ui/ui_internal.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

std::vector<int> g_popups; // installed popups, topmost last
// Counts the control callbacks running, nested ones included; DiscardPanel defers deleting a
// widget while this is above zero.
int g_callbackDepth = 0;

void runCallback(CtrlCallbackPtr cb, int panel, int control, int event) {
    ++g_callbackDepth;
    cb(panel, control, event, nullptr, 0, 0);
    --g_callbackDepth;
}

// Removes every entry of the panel, so when InstallPopup calls this first, a panel is listed at
// most once.
void forgetPopup(int panel) {
    std::erase(g_popups, panel);
}

} // namespace

namespace ui {

std::map<int, std::unique_ptr<Panel>>& panels() {
    static std::map<int, std::unique_ptr<Panel>> all;
    return all;
}

// Panels by handle (putInTable) as well.
namespace {
std::vector<Panel*> g_byHandle;
} // namespace

void indexPanel(int handle, Panel* p) {
    putInTable(g_byHandle, handle, p);
}

// Looks in the handle table first, then in the map of owned panels; a panel whose widget is null
// is reported as missing.
Panel* findPanel(int handle) {
    Panel* p = nullptr;
    if (inTable(g_byHandle, handle)) {
        p = g_byHandle[static_cast<size_t>(handle)];
    } else if (auto it = panels().find(handle); it != panels().end()) {
        p = it->second.get();
    }
    return p && p->widget ? p : nullptr;
}

// On failure *err becomes UIE_BAD_HANDLE for an unknown panel, or UIE_BAD_CONTROL for an unknown
// control or one without a widget; on success *err is left untouched.
Control* findControl(int panel, int control, int* err) {
    Panel* p = findPanel(panel);
    if (!p) {
        *err = UIE_BAD_HANDLE;
        return nullptr;
    }
    Control* c = nullptr;
    if (inTable(p->byId, control)) {
        c = p->byId[static_cast<size_t>(control)];
    } else if (auto it = p->controls.find(control); it != p->controls.end()) {
        c = &it->second;
    }
    if (!c || !c->widget) {
        *err = UIE_BAD_CONTROL;
        return nullptr;
    }
    return c;
}

int controlOfWidget(const Panel& p, const QWidget* w) {
    for (const auto& [id, c] : p.controls)
        if (c.widget == w) return id;
    return 0;
}

bool isPopup(int panel) {
    return std::find(g_popups.begin(), g_popups.end(), panel) != g_popups.end();
}

void commit(int panel, int control) {
    int err = 0;
    Control* c = findControl(panel, control, &err);
    if (!c) return;
    // The callback is copied before it runs because it may discard the panel, which frees the
    // control that c points into.
    const CtrlCallbackPtr cb = c->callback;
    if (cb) runCallback(cb, panel, control, EVENT_COMMIT);
    // The panel is looked up again for the same reason. An event is queued when the control has no
    // callback, or when the panel is an installed popup, even after its callback ran.
    if (findPanel(panel) && (!cb || isPopup(panel))) queueEvent(panel, control);
}

int tick(int panel, int control) {
    int err = 0;
    Control* c = findControl(panel, control, &err);
    // inTick keeps a tick from starting again while its own callback is still running; the result
    // is 1 when the callback ran and 0 when it did not.
    if (!c || !c->callback || c->inTick || !c->timerEnabled || timersSuspended()) return 0;
    c->inTick = true;
    runCallback(c->callback, panel, control, EVENT_TIMER_TICK);
    // The callback may have discarded the panel: look the control up again.
    if (Control* again = findControl(panel, control, &err)) again->inTick = false;
    return 1;
}

void applyTimer(Control& c) {
    if (!c.timer) return;
    // Seconds become milliseconds, kept between 1 and 2e9 so the value fits an int: 0.0001 s gives
    // 1 ms, and 3 s gives 3000 ms.
    const double ms = std::clamp(c.interval * 1000.0, 1.0, 2.0e9);
    c.timer->setInterval(static_cast<int>(std::lround(ms)));
    // An interval of zero or less stops the timer even when it is enabled.
    if (c.timerEnabled && c.interval > 0)
        c.timer->start();
    else
        c.timer->stop();
}

} // namespace ui

int DisplayPanel(int panel) {
    ui::Panel* p = ui::findPanel(panel);
    if (!p) return UIE_BAD_HANDLE;
    p->widget->show();
    p->widget->raise();
    p->widget->activateWindow();
    return 0;
}

int HidePanel(int panel) {
    ui::Panel* p = ui::findPanel(panel);
    if (!p) return UIE_BAD_HANDLE;
    p->widget->hide();
    return 0;
}

int DiscardPanel(int panel) {
    // Looks in the map rather than through findPanel, so a panel whose widget is already gone can
    // still be discarded.
    auto it = ui::panels().find(panel);
    if (it == ui::panels().end()) return UIE_BAD_HANDLE;
    ui::applyPending(panel);
    // Ownership is moved out before the entry is erased. The panel leaves the table, the popups
    // and the event queue before its widget goes, so no lookup finds it half destroyed, and its
    // timers stop so none ticks on.
    std::unique_ptr<ui::Panel> p = std::move(it->second);
    ui::indexPanel(panel, nullptr);
    ui::panels().erase(it);
    forgetPopup(panel);
    ui::dropEventsOf(panel);
    for (auto& [id, c] : p->controls)
        if (c.timer) c.timer->stop();
    QWidget* w = p->widget;
    if (!w) return 0;
    w->hide();
    // Inside a callback the widget may still be emitting the signal that called it.
    if (g_callbackDepth > 0)
        w->deleteLater();
    else
        delete w;
    return 0;
}

int InstallPopup(int panel) {
    ui::Panel* p = ui::findPanel(panel);
    if (!p) return UIE_BAD_HANDLE;
    // Removing the panel first moves a popup installed again to the top instead of listing it
    // twice.
    forgetPopup(panel);
    g_popups.push_back(panel);
    p->widget->hide(); // modality takes effect when the window is shown
    p->widget->setWindowModality(Qt::ApplicationModal);
    return DisplayPanel(panel);
}

int RemovePopup(int panel) {
    // Handle 0 stands for the topmost installed popup.
    if (panel == 0) {
        if (g_popups.empty()) return UIE_BAD_HANDLE;
        panel = g_popups.back();
    }
    ui::Panel* p = ui::findPanel(panel);
    // Only an installed popup can be removed; its window is hidden and made non-modal again.
    if (!p || !ui::isPopup(panel)) return UIE_BAD_HANDLE;
    forgetPopup(panel);
    p->widget->hide();
    p->widget->setWindowModality(Qt::NonModal);
    return 0;
}

int SetPanelAttribute(int panel, int attribute, const char* value) {
    ui::Panel* p = ui::findPanel(panel);
    if (!p) return UIE_BAD_HANDLE;
    if (attribute != ATTR_TITLE) return UIE_BAD_ATTRIBUTE;
    p->widget->setWindowTitle(ui::fromUtf8(value));
    return 0;
}

int SetPanelAttribute(int panel, int attribute, int value) {
    ui::Panel* p = ui::findPanel(panel);
    if (!p) return UIE_BAD_HANDLE;
    switch (attribute) {
    case ATTR_VISIBLE:
        return value ? DisplayPanel(panel) : HidePanel(panel);
    case ATTR_DIMMED:
        // Dimmed is the inverse of enabled, so any nonzero value disables the panel's widget.
        p->widget->setEnabled(!value);
        return 0;
    default:
        return UIE_BAD_ATTRIBUTE;
    }
}

int GetPanelAttribute(int panel, int attribute, char* value, int size) {
    ui::Panel* p = ui::findPanel(panel);
    if (!p) return UIE_BAD_HANDLE;
    if (attribute != ATTR_TITLE) return UIE_BAD_ATTRIBUTE;
    return ui::copyOut(p->widget->windowTitle(), value, size);
}

int GetPanelAttribute(int panel, int attribute, int* value) {
    ui::Panel* p = ui::findPanel(panel);
    if (!p) return UIE_BAD_HANDLE;
    // A null out-pointer is rejected with UIE_BAD_INDEX.
    if (!value) return UIE_BAD_INDEX;
    switch (attribute) {
    case ATTR_VISIBLE:
        *value = p->widget->isVisible() ? 1 : 0;
        return 0;
    case ATTR_DIMMED:
        *value = p->widget->isEnabled() ? 0 : 1;
        return 0;
    default:
        return UIE_BAD_ATTRIBUTE;
    }
}

QWidget* PanelWidget(int panel) {
    ui::Panel* p = ui::findPanel(panel);
    return p ? p->widget.data() : nullptr;
}

QWidget* CtrlWidget(int panel, int control) {
    int err = 0;
    ui::Control* c = ui::findControl(panel, control, &err);
    return c ? c->widget.data() : nullptr;
}

int FireTimerTick(int panel, int control) {
    int err = 0;
    ui::Control* c = ui::findControl(panel, control, &err);
    // Lookup errors are passed on, and a control that is not a timer gives UIE_BAD_CONTROL;
    // otherwise the result is tick's: 1 when the callback ran, 0 when it did not.
    if (!c) return err;
    if (c->kind != CTRL_TIMER) return UIE_BAD_CONTROL;
    return ui::tick(panel, control);
}
