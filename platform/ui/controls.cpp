// Values and attributes of controls. Values set here never raise a commit: the
// widget's signals are blocked while the program changes it.
#include "platform/ui/ui_internal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QTextEdit>

#include <cmath>
#include <limits>

namespace {

// Read-only text indicators keep the number they show, so that reading them back
// gives the value and not its rounded text.
const char* const kValue = "_orlixValue";
const char* const kValueText = "_orlixValueText";

int toInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(std::lround(v));
}

QString formatNumber(QWidget* w, double v) {
    const QString f = w->property("format").toString();
    const char fmt = f.isEmpty() ? 'g' : f.at(0).toLatin1();
    const QVariant p = w->property("precision");
    return ui::numberLocale().toString(v, fmt, p.isValid() ? p.toInt() : 6);
}

void setText(QWidget* w, const QString& text) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(text);
        e->setCursorPosition(0); // long names show their beginning
        e->setModified(false);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setText(text);
    }
}

void setNumberText(QWidget* w, double v, const QString& text) {
    setText(w, text);
    w->setProperty(kValue, v);
    w->setProperty(kValueText, text);
}

QString textOf(QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    return {};
}

bool parseNumber(QWidget* w, double* v) {
    const QString text = textOf(w);
    if (w->property(kValueText).toString() == text && w->property(kValue).isValid()) {
        *v = w->property(kValue).toDouble();
        return true;
    }
    bool ok = false;
    *v = ui::numberLocale().toDouble(text.trimmed(), &ok);
    if (!ok) *v = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok;
}

int setRing(QComboBox* c, int value) {
    int index = c->findData(value);
    if (index < 0 && !c->itemData(0).isValid() && value >= 0 && value < c->count()) index = value;
    if (index < 0) return UIE_BAD_INDEX;
    c->setCurrentIndex(index);
    return 0;
}

int ringValue(QComboBox* c) {
    const QVariant d = c->currentData();
    return d.isValid() ? d.toInt() : c->currentIndex();
}

int setList(QListWidget* l, int value) {
    for (int i = 0; i < l->count(); ++i)
        if (l->item(i)->data(Qt::UserRole).toInt() == value) {
            l->setCurrentRow(i);
            return 0;
        }
    return UIE_BAD_INDEX;
}

int setNumber(QWidget* w, double v, bool integral) {
    const QSignalBlocker block(w);
    if (auto* s = qobject_cast<QDoubleSpinBox*>(w))
        s->setValue(v);
    else if (auto* i = qobject_cast<QSpinBox*>(w))
        i->setValue(toInt(v));
    else if (auto* p = qobject_cast<QProgressBar*>(w))
        p->setValue(toInt(v));
    else if (auto* lcd = qobject_cast<QLCDNumber*>(w))
        lcd->display(v);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setChecked(v != 0);
    else if (auto* c = qobject_cast<QComboBox*>(w))
        return setRing(c, toInt(v));
    else if (auto* l = qobject_cast<QListWidget*>(w))
        return setList(l, toInt(v));
    else if (qobject_cast<QLineEdit*>(w) || qobject_cast<QLabel*>(w))
        setNumberText(w, v, integral ? QString::number(toInt(v)) : formatNumber(w, v));
    else
        return UIE_BAD_CONTROL;
    return 0;
}

int getNumber(QWidget* w, double* v) {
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
    else if (auto* c = qobject_cast<QComboBox*>(w))
        *v = ringValue(c);
    else if (auto* l = qobject_cast<QListWidget*>(w)) {
        if (!l->currentItem()) return UIE_BAD_INDEX;
        *v = l->currentItem()->data(Qt::UserRole).toInt();
    } else if (qobject_cast<QLineEdit*>(w) || qobject_cast<QLabel*>(w)) {
        if (!parseNumber(w, v)) return UIE_BAD_INDEX;
    } else
        return UIE_BAD_CONTROL;
    return 0;
}

QWidget* widgetOf(int panel, int control, int* err) {
    ui::Control* c = ui::findControl(panel, control, err);
    if (!c) return nullptr;
    if (c->kind == CTRL_TIMER) {
        *err = UIE_BAD_CONTROL;
        return nullptr;
    }
    return c->widget;
}

// The control's label: a QLabel whose buddy it is, or the widget (label or group
// box) named by its property "label".
QWidget* labelOf(int panel, QWidget* w) {
    ui::Panel* p = ui::findPanel(panel);
    const QString named = w->property("label").toString();
    if (!named.isEmpty())
        if (QWidget* l = p->widget->findChild<QWidget*>(named)) return l;
    for (QLabel* l : p->widget->findChildren<QLabel*>())
        if (l->buddy() == w) return l;
    return nullptr;
}

int setLabel(int panel, QWidget* w, const QString& text) {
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

void setTextColor(QWidget* w, int rgb) {
    QPalette pal = w->palette();
    const QColor color(QRgb(static_cast<unsigned>(rgb) & 0xFFFFFFu));
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        pal.setColor(role, color);
    w->setPalette(pal);
}

int setRange(QWidget* w, int attribute, double v) {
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
        if (!(v > 0)) return UIE_BAD_INDEX;
        c.interval = v;
    } else if (attribute == ATTR_ENABLED) {
        c.timerEnabled = v != 0;
    } else {
        return UIE_BAD_ATTRIBUTE;
    }
    ui::applyTimer(c);
    return 0;
}

int setAttribute(int panel, int control, int attribute, double v) {
    int err = 0;
    ui::Control* c = ui::findControl(panel, control, &err);
    if (!c) return err;
    QWidget* w = c->widget;
    if (c->kind == CTRL_TIMER) return setTimerAttribute(*c, attribute, v);
    switch (attribute) {
    case ATTR_DIMMED:
        w->setEnabled(v == 0);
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
    QWidget* w = widgetOf(panel, control, &err);
    return w ? setNumber(w, value, true) : err;
}

int SetCtrlVal(int panel, int control, double value) {
    int err = 0;
    QWidget* w = widgetOf(panel, control, &err);
    return w ? setNumber(w, value, false) : err;
}

int SetCtrlVal(int panel, int control, const char* value) {
    int err = 0;
    QWidget* w = widgetOf(panel, control, &err);
    if (!w) return err;
    const QSignalBlocker block(w);
    const QString text = ui::fromUtf8(value);
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QLabel*>(w)) {
        setText(w, text);
        w->setProperty(kValueText, QVariant());
    } else if (auto* pt = qobject_cast<QPlainTextEdit*>(w)) {
        pt->setPlainText(text);
    } else if (auto* te = qobject_cast<QTextEdit*>(w)) {
        te->setPlainText(text);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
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
    QWidget* w = widgetOf(panel, control, &err);
    if (!w) return err;
    if (!value) return UIE_BAD_INDEX;
    return getNumber(w, value);
}

int GetCtrlVal(int panel, int control, int* value) {
    double v = 0;
    const int rc = GetCtrlVal(panel, control, &v);
    if (rc == 0 && value) *value = toInt(v);
    return value ? rc : UIE_BAD_INDEX;
}

int GetCtrlVal(int panel, int control, unsigned char* value) {
    int v = 0;
    const int rc = GetCtrlVal(panel, control, &v);
    if (rc == 0 && value) *value = static_cast<unsigned char>(v);
    return value ? rc : UIE_BAD_INDEX;
}

int GetCtrlVal(int panel, int control, char* value, int size) {
    int err = 0;
    QWidget* w = widgetOf(panel, control, &err);
    if (!w) return err;
    QString text;
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QLabel*>(w))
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
    // The focus may sit in a part of a control, such as a spin box's line edit.
    for (QWidget* w = QApplication::focusWidget(); w && w != p->widget; w = w->parentWidget())
        if (int id = ui::controlOfWidget(*p, w)) return id;
    return 0;
}

int SetActiveCtrl(int panel, int control) {
    int err = 0;
    QWidget* w = widgetOf(panel, control, &err);
    if (!w) return err;
    w->setFocus(Qt::OtherFocusReason);
    return 0;
}
