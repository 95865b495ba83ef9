// Values and attributes of controls. Values set here never raise a commit: the
// widget's signals are blocked while the program changes it.
#include "platform/ui/ui_internal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGroupBox>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimer>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

// The clamps come before lround so that no out-of-range value overflows; NaN gives 0, and halves
// round away from zero, so 2.5 gives 3 and -2.5 gives -3.
int toInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(std::lround(v));
}

// The property that holds an eliding label's whole text; once it is set, it also marks the label
// as already set up for eliding.
const char kFullText[] = "_orlixFullText";

// A label with the property "elide" set (a path that may be long) takes the width its row
// leaves it and shows as much of its text as fits, cut in the middle with an ellipsis.
class Elider : public QObject {
  public:
    using QObject::QObject;
    static void show(QLabel* l) {
        const QString full = l->property(kFullText).toString();
        // Cut to the label's present width, so a long path such as a/b/c/d may show as a/…/d.
        const QString shown = l->fontMetrics().elidedText(full, Qt::ElideMiddle, l->width());
        // The text is replaced only when the cut changes, so an unchanged resize causes no
        // repaint.
        if (l->text() != shown) l->setText(shown);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Resize) show(static_cast<QLabel*>(o));
        // Returning false lets the label handle its own resize as usual.
        return false;
    }
};

bool elides(const QLabel* l) {
    return l->property("elide").toBool();
}

// A label with the property "steady" set shows a value that changes often (a clock): its size
// only grows, so that a new text does not lay its window out again (a label of a fixed size
// asks for no new layout), and it paints its own ground, so that the group under it is not
// painted again.
bool steady(const QLabel* l) {
    return l->property("steady").toBool();
}

void setSteadyText(QLabel* l, const QString& text) {
    l->setText(text);
    // A label becomes fixed on the first steady write below (or by its form); from then on the
    // size may only grow.
    const bool fixed = l->minimumSize() == l->maximumSize();
    // The new size is the larger of the text's size hint and the fixed size: fixed at 80x20 with a
    // hint of 60x20, need stays 80x20 and the layout is left alone; with a hint of 90x20 the label
    // is fixed again at 90x20.
    const QSize need = l->sizeHint().expandedTo(fixed ? l->maximumSize() : QSize());
    if (fixed && need == l->maximumSize()) return;
    l->setAutoFillBackground(true);
    l->setFixedSize(need);
}

void setElidedText(QLabel* l, const QString& text) {
    // Set up only on the first write: the label expands into its row, may shrink to one pixel
    // below its text's width, and gets a filter whose parent is the label, so the filter lives as
    // long as the label.
    if (!l->property(kFullText).isValid()) {
        l->setSizePolicy(QSizePolicy::Expanding, l->sizePolicy().verticalPolicy());
        l->setMinimumWidth(1);
        l->installEventFilter(new Elider(l));
    }
    l->setProperty(kFullText, text);
    Elider::show(l);
}

void setText(QWidget* w, const QString& text) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(text);
        e->setCursorPosition(0); // long names show their beginning
        // Marks the text as not edited by the user.
        e->setModified(false);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        if (elides(l))
            setElidedText(l, text);
        else if (steady(l))
            setSteadyText(l, text);
        else
            l->setText(text);
    }
}

QString textOf(QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return elides(l) ? l->property(kFullText).toString() : l->text();
    return {};
}

bool isText(QWidget* w) {
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QLabel*>(w);
}

// Format, precision and whether it is a read-only indicator, taken from the widget once.
void learnShape(ui::Control& c) {
    // Cached in the control after the first call: the format is the first letter of the property
    // "format" ('g' by default), the precision comes from "precision" (6 by default), and an
    // indicator is a read-only line edit, a label, a progress bar or an LCD.
    if (c.shapeKnown || !c.widget) return;
    QWidget* w = c.widget;
    const QString f = w->property("format").toString();
    c.format = f.isEmpty() ? 'g' : f.at(0).toLatin1();
    const QVariant p = w->property("precision");
    c.precision = p.isValid() ? p.toInt() : 6;
    auto* e = qobject_cast<QLineEdit*>(w);
    c.levelBar = qobject_cast<QProgressBar*>(w) != nullptr;
    c.indicator = (e && e->isReadOnly()) || qobject_cast<QLabel*>(w) || c.levelBar ||
                  qobject_cast<QLCDNumber*>(w);
    c.shapeKnown = true;
}

QString numberText(const ui::Control& c) {
    if (c.integral) return QString::number(toInt(c.number));
    // Formatted with the number locale: format 'f' and precision 2 show 3.14159 as 3.14, with that
    // locale's decimal sign.
    return ui::numberLocale().toString(c.number, c.format, c.precision);
}

// Puts the control's number on its widget.
void showNumber(ui::Control& c) {
    // Cleared first, so the write counts as done even when the widget is gone.
    c.pending = false;
    QWidget* w = c.widget;
    if (!w) return;
    const QSignalBlocker block(w);
    if (auto* p = qobject_cast<QProgressBar*>(w)) {
        // A progress bar repaints at once when its text changes: with updates off the new
        // value is drawn with the rest of the window at the next pass instead.
        p->setUpdatesEnabled(false);
        p->setValue(toInt(c.number));
        p->setUpdatesEnabled(true);
    } else if (auto* lcd = qobject_cast<QLCDNumber*>(w)) {
        lcd->display(c.number);
    } else {
        // The text shown is remembered, so parseNumber can tell that the widget still shows this
        // number.
        c.text = numberText(c);
        if (textOf(w) != c.text) setText(w, c.text);
    }
}

// Indicators written since the last pass of the event loop, by panel and control.
std::vector<std::pair<int, int>> g_pending;
QPointer<QTimer> g_pendingTimer;
bool g_holdPending = false; // HoldIndicatorUpdates: passes of the event loop leave them

// Without an application the pending writes are shown at once. Otherwise one single-shot timer
// with a zero interval, owned by the application, shows them at the next pass of the event loop;
// the QPointer goes null if that timer is destroyed, and a new one is then made.
void schedulePending() {
    if (!g_pendingTimer) {
        if (!QCoreApplication::instance()) return ui::applyPending();
        g_pendingTimer = new QTimer(QCoreApplication::instance());
        g_pendingTimer->setSingleShot(true);
        g_pendingTimer->setInterval(0);
        QObject::connect(g_pendingTimer, &QTimer::timeout, [] { ui::applyPending(); });
    }
    if (!g_pendingTimer->isActive()) g_pendingTimer->start();
}

// A write to an indicator that changes what it shows is kept for the next pass.
int setIndicator(int panel, ui::Control& c, double v, bool integral) {
    // A level bar is rounded first, so 41.6 and 42.2 both count as 42 and the second write changes
    // nothing.
    if (c.levelBar) v = toInt(v);
    if (c.hasNumber && c.number == v && c.integral == integral) return 0;
    c.hasNumber = true;
    c.number = v;
    c.integral = integral;
    // An indicator already queued is queued only once; showing it later picks up the newest
    // number.
    if (c.pending) return 0;
    c.pending = true;
    g_pending.emplace_back(panel, c.id);
    schedulePending();
    return 0;
}

int setEditableText(ui::Control& c, double v, bool integral) {
    // A write is skipped only while the widget still shows the number's text, so a number the user
    // has edited is written back.
    if (c.hasNumber && c.number == v && c.integral == integral && c.text == textOf(c.widget))
        return 0;
    c.hasNumber = true;
    c.number = v;
    c.integral = integral;
    showNumber(c);
    return 0;
}

bool parseNumber(const ui::Control& c, double* v) {
    const QString text = textOf(c.widget);
    // Unchanged text returns the exact stored number, not the rounded text; other text is read in
    // the number locale and then in the C locale, so "3.5" is read even where the decimal sign is
    // a comma.
    if (c.hasNumber && c.text == text) {
        *v = c.number;
        return true;
    }
    bool ok = false;
    *v = ui::numberLocale().toDouble(text.trimmed(), &ok);
    if (!ok) *v = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok;
}

int setRing(QComboBox* c, int value) {
    int index = c->findData(value);
    // A ring whose first item carries no data is taken as indexed by position: value 2 on a
    // four-item ring selects the third item.
    if (index < 0 && !c->itemData(0).isValid() && value >= 0 && value < c->count()) index = value;
    if (index < 0) return UIE_BAD_INDEX;
    c->setCurrentIndex(index);
    return 0;
}

int ringValue(QComboBox* c) {
    const QVariant d = c->currentData();
    return d.isValid() ? d.toInt() : c->currentIndex();
}

// A list is matched by each item's user data, not by row; with no match the selection stays and
// the result is UIE_BAD_INDEX.
int setList(QListWidget* l, int value) {
    for (int i = 0; i < l->count(); ++i)
        if (l->item(i)->data(Qt::UserRole).toInt() == value) {
            l->setCurrentRow(i);
            return 0;
        }
    return UIE_BAD_INDEX;
}

int setNumber(int panel, ui::Control& c, double v, bool integral) {
    QWidget* w = c.widget;
    learnShape(c);
    // Indicators are shown at the next pass; every other widget is set at once with its signals
    // blocked.
    if (c.indicator) return setIndicator(panel, c, v, integral);
    const QSignalBlocker block(w);
    if (auto* s = qobject_cast<QDoubleSpinBox*>(w)) {
        // The widget is written only when its value differs.
        if (s->value() != v) s->setValue(v);
    } else if (auto* i = qobject_cast<QSpinBox*>(w)) {
        if (i->value() != toInt(v)) i->setValue(toInt(v));
    } else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setChecked(v != 0);
    else if (auto* cb = qobject_cast<QComboBox*>(w))
        return setRing(cb, toInt(v));
    else if (auto* l = qobject_cast<QListWidget*>(w))
        return setList(l, toInt(v));
    else if (isText(w))
        return setEditableText(c, v, integral);
    else
        return UIE_BAD_CONTROL;
    return 0;
}

// Reads the widget's own state; a list with no current item or a text that is not a number gives
// UIE_BAD_INDEX.
int getNumber(const ui::Control& c, double* v) {
    QWidget* w = c.widget;
    if (auto* s = qobject_cast<QDoubleSpinBox*>(w))
        *v = s->value();
    else if (auto* i = qobject_cast<QSpinBox*>(w))
        *v = i->value();
    else if (auto* p = qobject_cast<QProgressBar*>(w))
        *v = p->value();
    else if (auto* lcd = qobject_cast<QLCDNumber*>(w))
        *v = lcd->value();
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        *v = b->isChecked() ? 1 : 0;
    else if (auto* cb = qobject_cast<QComboBox*>(w))
        *v = ringValue(cb);
    else if (auto* l = qobject_cast<QListWidget*>(w)) {
        if (!l->currentItem()) return UIE_BAD_INDEX;
        *v = l->currentItem()->data(Qt::UserRole).toInt();
    } else if (isText(w)) {
        if (!parseNumber(c, v)) return UIE_BAD_INDEX;
    } else
        return UIE_BAD_CONTROL;
    return 0;
}

// The control of a value (not a timer); a write still waiting is shown first, so that
// the widget holds what was last set.
ui::Control* valueControl(int panel, int control, int* err) {
    // Timers have no value, and a control without a widget has none to show.
    ui::Control* c = ui::findControl(panel, control, err);
    if (!c) return nullptr;
    if (c->kind == CTRL_TIMER || !c->widget) {
        *err = UIE_BAD_CONTROL;
        return nullptr;
    }
    if (c->pending) showNumber(*c);
    return c;
}

QWidget* widgetOf(int panel, int control, int* err) {
    ui::Control* c = valueControl(panel, control, err);
    return c ? c->widget.data() : nullptr;
}

// The control's label: a QLabel whose buddy it is, or the widget (label or group
// box) named by its property "label".
QWidget* labelOf(int panel, QWidget* w) {
    // A widget named by the property "label" is looked up by object name among the panel's
    // descendants, before any buddy label; with neither, the result is null.
    ui::Panel* p = ui::findPanel(panel);
    const QString named = w->property("label").toString();
    if (!named.isEmpty())
        if (QWidget* l = p->widget->findChild<QWidget*>(named)) return l;
    for (QLabel* l : p->widget->findChildren<QLabel*>())
        if (l->buddy() == w) return l;
    return nullptr;
}

int setLabel(int panel, QWidget* w, const QString& text) {
    // A button carries its own caption; any other control's label is a group box title or a
    // label's text, and a control without one gives UIE_BAD_ATTRIBUTE.
    QWidget* target = qobject_cast<QAbstractButton*>(w) ? w : labelOf(panel, w);
    if (auto* b = qobject_cast<QAbstractButton*>(target))
        b->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(target))
        g->setTitle(text);
    else if (auto* l = qobject_cast<QLabel*>(target))
        l->setText(text);
    else
        return UIE_BAD_ATTRIBUTE;
    return 0;
}

void setTextColorOf(QWidget* w, const QColor& color) {
    QPalette pal = w->palette();
    // These three roles cover the text of edits, of labels and of buttons.
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        pal.setColor(role, color);
    w->setPalette(pal);
}

// A spin box draws its digits in the line edit inside it, which keeps a palette of its own:
// the colour goes to both.
void setTextColor(QWidget* w, int rgb) {
    // Only the low 24 bits count, as 0xRRGGBB; QColor takes the colour as opaque, so 0xFF0000 is
    // red.
    const QColor color(QRgb(static_cast<unsigned>(rgb) & 0xFFFFFFu));
    setTextColorOf(w, color);
    if (auto* s = qobject_cast<QAbstractSpinBox*>(w))
        if (auto* e = s->findChild<QLineEdit*>()) setTextColorOf(e, color);
}

int setRange(QWidget* w, int attribute, double v) {
    // Any attribute but ATTR_MIN_VALUE sets the maximum.
    const bool min = attribute == ATTR_MIN_VALUE;
    if (auto* s = qobject_cast<QDoubleSpinBox*>(w))
        min ? s->setMinimum(v) : s->setMaximum(v);
    else if (auto* i = qobject_cast<QSpinBox*>(w))
        min ? i->setMinimum(toInt(v)) : i->setMaximum(toInt(v));
    else if (auto* p = qobject_cast<QProgressBar*>(w))
        min ? p->setMinimum(toInt(v)) : p->setMaximum(toInt(v));
    else
        return UIE_BAD_ATTRIBUTE;
    return 0;
}

int getRange(QWidget* w, int attribute, double* v) {
    const bool min = attribute == ATTR_MIN_VALUE;
    if (auto* s = qobject_cast<QDoubleSpinBox*>(w))
        *v = min ? s->minimum() : s->maximum();
    else if (auto* i = qobject_cast<QSpinBox*>(w))
        *v = min ? i->minimum() : i->maximum();
    else if (auto* p = qobject_cast<QProgressBar*>(w))
        *v = min ? p->minimum() : p->maximum();
    else
        return UIE_BAD_ATTRIBUTE;
    return 0;
}

int setTimerAttribute(ui::Control& c, int attribute, double v) {
    if (attribute == ATTR_INTERVAL) {
        // Written as !(v > 0), so a zero, negative or NaN interval is refused and the timer is
        // left as it was.
        if (!(v > 0)) return UIE_BAD_INDEX;
        c.interval = v;
    } else if (attribute == ATTR_ENABLED) {
        c.timerEnabled = v != 0;
    } else {
        return UIE_BAD_ATTRIBUTE;
    }
    // Every accepted change is applied to the running timer at once.
    ui::applyTimer(c);
    return 0;
}

bool isChartAttribute(int attribute) {
    return attribute == ATTR_POINTS_PER_SCREEN || attribute == ATTR_TIME_SPAN ||
           attribute == ATTR_CHART_NOW || attribute == ATTR_GAP_SECONDS;
}

int setAttribute(int panel, int control, int attribute, double v) {
    int err = 0;
    ui::Control* c = ui::findControl(panel, control, &err);
    if (!c) return err;
    QWidget* w = c->widget;
    // A timer takes only its own attributes; all others return UIE_BAD_ATTRIBUTE.
    if (c->kind == CTRL_TIMER) return setTimerAttribute(*c, attribute, v);
    if (isChartAttribute(attribute)) return ui::stripChartAttribute(w, attribute, v);
    switch (attribute) {
    case ATTR_DIMMED:
        // setEnabled is called only when the dimmed state actually changes; the stored state is
        // updated every time.
        if (c->dimmed != (v != 0 ? 1 : 0)) w->setEnabled(v == 0);
        c->dimmed = v != 0 ? 1 : 0;
        return 0;
    case ATTR_VISIBLE:
        w->setVisible(v != 0);
        return 0;
    case ATTR_TEXT_COLOR:
        setTextColor(w, toInt(v));
        return 0;
    case ATTR_MIN_VALUE:
    case ATTR_MAX_VALUE:
        return setRange(w, attribute, v);
    default:
        return UIE_BAD_ATTRIBUTE;
    }
}

int getAttribute(int panel, int control, int attribute, double* v) {
    int err = 0;
    ui::Control* c = ui::findControl(panel, control, &err);
    if (!c) return err;
    if (!v) return UIE_BAD_INDEX;
    QWidget* w = c->widget;
    if (isChartAttribute(attribute)) return ui::stripChartAttribute(w, attribute, v);
    switch (attribute) {
    case ATTR_DIMMED:
        *v = w->isEnabled() ? 0 : 1;
        return 0;
    case ATTR_VISIBLE:
        *v = w->isHidden() ? 0 : 1;
        return 0;
    case ATTR_TEXT_COLOR:
        *v = static_cast<double>(w->palette().color(QPalette::Text).rgb() & 0xFFFFFFu);
        return 0;
    case ATTR_MIN_VALUE:
    case ATTR_MAX_VALUE:
        return getRange(w, attribute, v);
    case ATTR_INTERVAL:
    case ATTR_ENABLED:
        if (c->kind != CTRL_TIMER) return UIE_BAD_ATTRIBUTE;
        *v = attribute == ATTR_INTERVAL ? c->interval : (c->timerEnabled ? 1 : 0);
        return 0;
    default:
        return UIE_BAD_ATTRIBUTE;
    }
}

} // namespace

int SetCtrlVal(int panel, int control, int value) {
    int err = 0;
    ui::Control* c = ui::findControl(panel, control, &err);
    if (!c) return err;
    if (c->kind == CTRL_TIMER || !c->widget) return UIE_BAD_CONTROL;
    // An int value is marked integral, so a text control shows it as a whole number.
    return setNumber(panel, *c, value, true);
}

int SetCtrlVal(int panel, int control, double value) {
    int err = 0;
    ui::Control* c = ui::findControl(panel, control, &err);
    if (!c) return err;
    if (c->kind == CTRL_TIMER || !c->widget) return UIE_BAD_CONTROL;
    return setNumber(panel, *c, value, false);
}

int SetCtrlVal(int panel, int control, const char* value) {
    int err = 0;
    ui::Control* c = valueControl(panel, control, &err);
    if (!c) return err;
    QWidget* w = c->widget;
    const QSignalBlocker block(w);
    const QString text = ui::fromUtf8(value);
    if (isText(w)) {
        // The text is written when the control showed a number or shows other text. hasNumber is
        // then cleared, so a later read parses the text.
        if (c->hasNumber || textOf(w) != text) setText(w, text);
        c->hasNumber = false;
    } else if (auto* pt = qobject_cast<QPlainTextEdit*>(w)) {
        pt->setPlainText(text);
    } else if (auto* te = qobject_cast<QTextEdit*>(w)) {
        te->setPlainText(text);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        // A ring matches the whole item text; text matching no item gives UIE_BAD_INDEX.
        const int index = c->findText(text);
        if (index < 0) return UIE_BAD_INDEX;
        c->setCurrentIndex(index);
    } else if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->isCheckable()) {
        b->setText(text);
    } else {
        return UIE_BAD_CONTROL;
    }
    return 0;
}

int GetCtrlVal(int panel, int control, double* value) {
    int err = 0;
    ui::Control* c = valueControl(panel, control, &err);
    if (!c) return err;
    if (!value) return UIE_BAD_INDEX;
    return getNumber(*c, value);
}

int GetCtrlVal(int panel, int control, int* value) {
    double v = 0;
    const int rc = GetCtrlVal(panel, control, &v);
    if (rc == 0 && value) *value = toInt(v);
    // A null value pointer gives UIE_BAD_INDEX whatever the read returned.
    return value ? rc : UIE_BAD_INDEX;
}

int GetCtrlVal(int panel, int control, unsigned char* value) {
    int v = 0;
    const int rc = GetCtrlVal(panel, control, &v);
    // Only the low 8 bits are kept: 300 becomes 44.
    if (rc == 0 && value) *value = static_cast<unsigned char>(v);
    return value ? rc : UIE_BAD_INDEX;
}

int GetCtrlVal(int panel, int control, char* value, int size) {
    int err = 0;
    QWidget* w = widgetOf(panel, control, &err);
    if (!w) return err;
    QString text;
    if (isText(w))
        text = textOf(w);
    else if (auto* pt = qobject_cast<QPlainTextEdit*>(w))
        text = pt->toPlainText();
    else if (auto* te = qobject_cast<QTextEdit*>(w))
        text = te->toPlainText();
    else if (auto* c = qobject_cast<QComboBox*>(w))
        text = c->currentText();
    else if (auto* l = qobject_cast<QListWidget*>(w))
        text = l->currentItem() ? l->currentItem()->text() : QString();
    else if (auto* s = qobject_cast<QAbstractSpinBox*>(w))
        text = s->text();
    else
        return UIE_BAD_CONTROL;
    // The text goes out in UTF-8, within size bytes.
    return ui::copyOut(text, value, size);
}

int SetCtrlAttribute(int panel, int control, int attribute, int value) {
    return setAttribute(panel, control, attribute, static_cast<double>(value));
}

int SetCtrlAttribute(int panel, int control, int attribute, double value) {
    return setAttribute(panel, control, attribute, value);
}

int SetCtrlAttribute(int panel, int control, int attribute, const char* value) {
    int err = 0;
    QWidget* w = widgetOf(panel, control, &err);
    if (!w) return err;
    if (attribute == ATTR_TOOLTIP_TEXT) {
        w->setToolTip(ui::fromUtf8(value));
        return 0;
    }
    // Besides the tooltip, only the label text can be set from a string.
    if (attribute != ATTR_LABEL_TEXT) return UIE_BAD_ATTRIBUTE;
    return setLabel(panel, w, ui::fromUtf8(value));
}

int GetCtrlAttribute(int panel, int control, int attribute, double* value) {
    return getAttribute(panel, control, attribute, value);
}

int GetCtrlAttribute(int panel, int control, int attribute, int* value) {
    double v = 0;
    const int rc = getAttribute(panel, control, attribute, &v);
    if (rc == 0 && value) *value = toInt(v);
    return value ? rc : UIE_BAD_INDEX;
}

int GetActiveCtrl(int panel) {
    ui::Panel* p = ui::findPanel(panel);
    if (!p) return UIE_BAD_HANDLE;
    // Usually the focus is in another window: a walk up its parents answers that without
    // searching the panel's controls. Inside the panel the focus may sit in a part of a
    // control, such as a spin box's line edit.
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !p->widget || !p->widget->isAncestorOf(focus)) return 0;
    // The walk stops at the panel's widget; the first widget on the way that is one of the panel's
    // controls gives the answer.
    for (QWidget* w = focus; w && w != p->widget; w = w->parentWidget())
        if (int id = ui::controlOfWidget(*p, w)) return id;
    return 0;
}

int SetActiveCtrl(int panel, int control) {
    int err = 0;
    QWidget* w = widgetOf(panel, control, &err);
    if (!w) return err;
    // The widget gets the keyboard focus now; the panel's window is not raised.
    w->setFocus(Qt::OtherFocusReason);
    return 0;
}

// Widgets that changed while updates were held (strip charts), drawn again at the release.
std::vector<std::pair<QPointer<QWidget>, QRect>> g_heldRedraws;

void HoldIndicatorUpdates(int hold) {
    // While held, applyPending() with no panel leaves the queue alone; the release shows the queue
    // at the next pass and draws every held area of widgets that still exist.
    g_holdPending = hold != 0;
    if (g_holdPending) return;
    if (!g_pending.empty()) schedulePending();
    for (const auto& [w, area] : g_heldRedraws)
        if (w) w->update(area);
    g_heldRedraws.clear();
}

namespace ui {

bool redrawAtRelease(QWidget* w, const QRect& area) {
    // True tells the caller to leave the drawing until the release.
    if (!g_holdPending) return false;
    g_heldRedraws.emplace_back(w, area);
    return true;
}

void applyPending(int panel) {
    // Panel 0 takes the whole queue; otherwise only that panel's entries go. Each entry taken
    // leaves the queue, even when its control is gone or was already shown by valueControl.
    // showNumber never adds to the queue, so the vector does not change while it is being walked.
    std::erase_if(g_pending, [panel](const std::pair<int, int>& at) {
        if (panel != 0 && at.first != panel) return false;
        int err = 0;
        if (Control* c = findControl(at.first, at.second, &err); c && c->pending) showNumber(*c);
        return true;
    });
}

void applyPending() {
    // The timer's entry point: while updates are held, the queue waits for
    // HoldIndicatorUpdates(0).
    if (!g_holdPending) applyPending(0);
}

} // namespace ui
