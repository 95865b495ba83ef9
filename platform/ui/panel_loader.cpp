// Panel loader: panel files are Qt Designer forms whose top-level widget holds the
// panels as direct children, each marked with its dynamic property "resource".
// Controls are bound to ids by the program's declarations and checked here.
#include "platform/translation.h"
#include "platform/ui/ui_internal.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QUiLoader>
#include <QXmlStreamReader>

#include <cstdio>
#include <vector>

namespace {

struct Declaration {
    int id;
    QString objectName;
    CtrlKind kind;
};

std::map<QString, QByteArray> g_fileCache;
std::map<std::pair<QString, int>, std::vector<Declaration>> g_declarations;
QByteArray g_loadError;
int g_nextHandle = 1;

QString fileKey(const char* fileName) {
    QString name = QString::fromUtf8(fileName);
    const qsizetype cut = std::max(name.lastIndexOf('/'), name.lastIndexOf('\\'));
    return name.mid(cut + 1).toLower();
}

int fail(int code, const QString& message) {
    g_loadError = message.toUtf8();
    std::fprintf(stderr, "%s\n", g_loadError.constData());
    return code;
}

// One panel's form, made once per file and panel.
std::map<std::pair<QString, int>, QByteArray> g_panelForms;

int readPanelFile(const char* fileName, const QString& host, QByteArray* bytes) {
    auto it = g_fileCache.find(host);
    if (it != g_fileCache.end()) {
        *bytes = it->second;
        return 0;
    }
    QFile f(host);
    if (host.isEmpty() || !f.open(QIODevice::ReadOnly))
        return fail(UIE_FILE_NOT_FOUND,
                    QStringLiteral("Panel file \"%1\" cannot be opened").arg(fileName));
    *bytes = f.readAll();
    g_fileCache[host] = *bytes;
    return 0;
}

// The panel file with the other panels left out: a file holds every panel of the program, and
// building them all to keep one made each new preview screen or dialog cost them all. Only
// panels (children of the top widget with a "resource") are left out; the rest is kept as it
// is. A file that does not read as XML is kept whole (the form builder then tells why).
QByteArray onePanelForm(const QByteArray& bytes, int resourceId) {
    const QString text = QString::fromUtf8(bytes);
    QXmlStreamReader r(text);
    std::vector<std::pair<qint64, qint64>> cut; // other panels: [start, end) in text
    int depth = 0;
    qint64 before = 0, start = 0;
    int panelResource = -1;
    while (!r.atEnd()) {
        before = r.characterOffset();
        const QXmlStreamReader::TokenType token = r.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 3 && r.name() == u"widget") {
                start = text.lastIndexOf(u'<', before); // the reader is past the '<' by then
                panelResource = -1;
            } else if (depth == 4 && r.name() == u"property" &&
                       r.attributes().value(QLatin1String("name")) == u"resource") {
                while (r.readNextStartElement()) {
                    bool ok = false;
                    const int n = r.readElementText().trimmed().toInt(&ok);
                    if (ok) panelResource = n;
                }
                --depth; // the property's end was read
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == 3 && r.name() == u"widget" && panelResource >= 0 &&
                panelResource != resourceId)
                cut.emplace_back(start, r.characterOffset());
            --depth;
        }
    }
    if (r.hasError() || cut.empty()) return bytes;
    QString kept;
    kept.reserve(text.size());
    qint64 from = 0;
    for (const auto& [begin, end] : cut) {
        kept += QStringView(text).mid(from, begin - from);
        from = end;
    }
    kept += QStringView(text).mid(from);
    return kept.toUtf8();
}

QWidget* loadForm(const char* fileName, const QByteArray& bytes, int* rc) {
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    // One form builder for every load, owned by the application: making one looks for its
    // plugins again each time.
    static QPointer<QUiLoader> kept;
    if (!kept) {
        kept = new QUiLoader(QCoreApplication::instance());
        kept->setTranslationEnabled(false); // each panel is translated on its own, below
    }
    QUiLoader& loader = *kept;
    QWidget* form = loader.load(&buf);
    if (!form)
        *rc = fail(UIE_BAD_PANEL_FILE, QStringLiteral("Panel file \"%1\" is not a panel file: %2")
                                           .arg(QString::fromUtf8(fileName), loader.errorString()));
    return form;
}

QWidget* takePanel(QWidget* form, int resourceId) {
    const auto children = form->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* w : children) {
        const QVariant r = w->property("resource");
        if (r.isValid() && r.toInt() == resourceId) {
            w->setParent(nullptr, Qt::Window);
            return w;
        }
    }
    return nullptr;
}

// The panel's texts in the language in force, looked up under the panel's name: the panel
// files keep the original texts. Units and prefixes of numeric fields stay as they are.
void translatePanel(QWidget* panel) {
    const QByteArray context = panel->objectName().toUtf8();
    auto tr = [&context](const QString& text) {
        return text.isEmpty() ? text
                              : QString::fromUtf8(
                                    TranslatedText(context.constData(), text.toUtf8().constData()));
    };
    QList<QWidget*> widgets = panel->findChildren<QWidget*>();
    widgets.prepend(panel);
    for (QWidget* w : widgets) {
        w->setWindowTitle(tr(w->windowTitle()));
        w->setToolTip(tr(w->toolTip()));
        if (auto* l = qobject_cast<QLabel*>(w)) l->setText(tr(l->text()));
        if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(tr(b->text()));
        if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(tr(g->title()));
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            e->setText(tr(e->text()));
            e->setPlaceholderText(tr(e->placeholderText()));
        }
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i)
                c->setItemText(i, tr(c->itemText(i)));
        if (auto* list = qobject_cast<QListWidget*>(w))
            for (int i = 0; i < list->count(); ++i) {
                list->item(i)->setText(tr(list->item(i)->text()));
                list->item(i)->setToolTip(tr(list->item(i)->toolTip()));
            }
    }
}

bool isCheckable(QWidget* w) {
    auto* b = qobject_cast<QAbstractButton*>(w);
    return b && b->isCheckable();
}

bool isReadOnlyNumber(QWidget* w) {
    if (qobject_cast<QLCDNumber*>(w) || qobject_cast<QProgressBar*>(w)) return true;
    if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) return s->isReadOnly();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->isReadOnly();
    return false;
}

// What a control of this kind must be, or nullptr when w fits.
const char* kindMismatch(QWidget* w, CtrlKind kind) {
    switch (kind) {
    case CTRL_ANY:
        return nullptr;
    case CTRL_NUMERIC: {
        auto* s = qobject_cast<QAbstractSpinBox*>(w);
        return s && !s->isReadOnly() && !qobject_cast<QLineEdit*>(w)
                   ? nullptr
                   : "an editable numeric control (QSpinBox or QDoubleSpinBox)";
    }
    case CTRL_INDICATOR:
        return isReadOnlyNumber(w) ? nullptr
                                   : "a numeric indicator (QLCDNumber, QProgressBar, read-only "
                                     "spin box or read-only QLineEdit)";
    case CTRL_STRING:
        return qobject_cast<QLineEdit*>(w) || qobject_cast<QLabel*>(w)
                   ? nullptr
                   : "a string control (QLineEdit or QLabel)";
    case CTRL_TEXTBOX:
        return qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w)
                   ? nullptr
                   : "a text box (QPlainTextEdit or QTextEdit)";
    case CTRL_BUTTON:
        return (qobject_cast<QPushButton*>(w) || qobject_cast<QToolButton*>(w)) && !isCheckable(w)
                   ? nullptr
                   : "a command button (QPushButton or QToolButton, not checkable)";
    case CTRL_TOGGLE:
        return isCheckable(w) ? nullptr : "a toggle (QCheckBox, QRadioButton or checkable button)";
    case CTRL_LED:
        return isCheckable(w) && (w->property("readOnly").toBool() || !w->isEnabled())
                   ? nullptr
                   : "an LED (checkable button with property readOnly)";
    case CTRL_LIST:
        return qobject_cast<QListWidget*>(w) ? nullptr : "a list box (QListWidget)";
    case CTRL_RING:
        return qobject_cast<QComboBox*>(w) ? nullptr : "a selector (QComboBox)";
    case CTRL_TIMER:
        return w->property("ctrlKind").toString() == QLatin1String("timer")
                   ? nullptr
                   : "a timer control (property ctrlKind \"timer\")";
    case CTRL_TABLE:
        return qobject_cast<QTableWidget*>(w) ? nullptr : "a table (QTableWidget)";
    case CTRL_STRIPCHART:
        return w->property("ctrlKind").toString() == QLatin1String("stripchart")
                   ? nullptr
                   : "a strip chart (property ctrlKind \"stripchart\")";
    }
    return "a known kind of control";
}

QString panelName(const char* fileName, int resourceId, QWidget* w) {
    return QStringLiteral("Panel file \"%1\", panel %2 (%3)")
        .arg(QString::fromUtf8(fileName))
        .arg(resourceId)
        .arg(w ? w->objectName() : QString());
}

int checkCallbacks(const char* fileName, int resourceId, QWidget* panel) {
    QList<QWidget*> widgets = panel->findChildren<QWidget*>();
    widgets.prepend(panel);
    for (QWidget* w : widgets) {
        const QString name = w->property("callback").toString();
        if (!name.isEmpty() && !ui::lookupCallback(name))
            return fail(UIE_NO_SUCH_CALLBACK,
                        QStringLiteral("%1: control \"%2\" names callback \"%3\", which the "
                                       "program does not have")
                            .arg(panelName(fileName, resourceId, panel), w->objectName(), name));
    }
    return 0;
}

int bindControls(const char* fileName, int resourceId, QWidget* panel, ui::Panel* p) {
    auto it = g_declarations.find({fileKey(fileName), resourceId});
    if (it == g_declarations.end()) return 0;
    for (const Declaration& d : it->second) {
        QWidget* w = panel->findChild<QWidget*>(d.objectName);
        if (!w)
            return fail(UIE_CONTROL_MISMATCH,
                        QStringLiteral("%1: control \"%2\" (id %3) is missing")
                            .arg(panelName(fileName, resourceId, panel), d.objectName)
                            .arg(d.id));
        if (const char* expected = kindMismatch(w, d.kind))
            return fail(UIE_CONTROL_MISMATCH,
                        QStringLiteral("%1: control \"%2\" (id %3) is a %4, expected %5")
                            .arg(panelName(fileName, resourceId, panel), d.objectName)
                            .arg(d.id)
                            .arg(QString::fromLatin1(w->metaObject()->className()),
                                 QString::fromLatin1(expected)));
        ui::Control c;
        c.id = d.id;
        c.kind = d.kind;
        c.widget = w;
        c.callback = ui::lookupCallback(w->property("callback").toString());
        p->controls[d.id] = c;
    }
    for (auto& [id, c] : p->controls)
        ui::putInTable(p->byId, id, &c);
    return 0;
}

template <typename Signal, typename Sender>
void onCommit(Sender* sender, Signal signal, int panel, int control) {
    QObject::connect(sender, signal, sender, [panel, control] { ui::commit(panel, control); });
}

void wireList(QListWidget* list, int panel, int control) {
    // The last check state of each item is kept beside it, so that only a change of the
    // check mark (not of the text) counts as the user's commit.
    constexpr int kLastCheck = Qt::UserRole + 1;
    QObject::connect(list, &QListWidget::itemChanged, list,
                     [list, panel, control](QListWidgetItem* item) {
                         const int now = item->checkState();
                         if (item->data(kLastCheck).toInt() == now) return;
                         {
                             const QSignalBlocker block(list);
                             item->setData(kLastCheck, now);
                         }
                         list->setCurrentItem(item);
                         ui::commit(panel, control);
                     });
    // A list whose entries are chosen rather than checked (property "commitOnActivate",
    // no check marks) commits when an entry is activated: a double click, or Enter on it.
    if (!list->property("commitOnActivate").toBool()) return;
    QObject::connect(list, &QListWidget::itemActivated, list,
                     [list, panel, control](QListWidgetItem* item) {
                         list->setCurrentItem(item);
                         ui::commit(panel, control);
                     });
}

// A numeric field commits when its value changes (an arrow, or Enter or leaving the
// field after typing), and on Enter with the value unchanged, so that the user can
// send the same value again.
void wireSpinBox(QAbstractSpinBox* s, int panel, int control) {
    const char* const changed = "_orlixChanged";
    s->setKeyboardTracking(false);
    auto onChange = [s, panel, control, changed] {
        s->setProperty(changed, true);
        ui::commit(panel, control);
    };
    if (auto* d = qobject_cast<QDoubleSpinBox*>(s))
        QObject::connect(d, &QDoubleSpinBox::valueChanged, d, onChange);
    else if (auto* i = qobject_cast<QSpinBox*>(s))
        QObject::connect(i, &QSpinBox::valueChanged, i, onChange);
    QObject::connect(s, &QAbstractSpinBox::editingFinished, s, [s, panel, control, changed] {
        const bool enter = s->hasFocus(); // editing also finishes when the focus leaves
        if (enter && !s->property(changed).toBool()) ui::commit(panel, control);
        s->setProperty(changed, false);
    });
}

void wireTimer(ui::Control& c, int panel) {
    QWidget* w = c.widget;
    c.interval = w->property("interval").isValid() ? w->property("interval").toDouble() : 1.0;
    c.timerEnabled = w->property("enabled").toBool();
    // A coarse timer would move the interval by up to 5 %: the interval given is the one kept.
    c.timer = new QTimer(w);
    c.timer->setTimerType(Qt::PreciseTimer);
    const int control = c.id;
    QObject::connect(c.timer, &QTimer::timeout, w, [panel, control] { ui::tick(panel, control); });
    w->hide();
    ui::applyTimer(c);
}

// Displays and level bars of numbers (indicators) are laid out again at each new value and
// at each paint: their font skips the shaping that joined or kerned scripts need (digits look
// the same). A display of text (a module's name) keeps it.
void setPlainFont(QWidget* w, CtrlKind kind) {
    if (kind != CTRL_INDICATOR) return;
    QFont font = w->font();
    font.setStyleStrategy(QFont::PreferNoShaping);
    w->setFont(font);
}

void wireControl(ui::Control& c, int panel) {
    QWidget* w = c.widget;
    if (c.kind == CTRL_TIMER) return wireTimer(c, panel);
    if (c.kind == CTRL_STRIPCHART) return ui::makeStripChart(w);
    if (c.kind == CTRL_TABLE) return ui::makeTable(w);
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        if (c.kind == CTRL_LED) {
            b->setAttribute(Qt::WA_TransparentForMouseEvents);
            b->setFocusPolicy(Qt::NoFocus);
        }
        return onCommit(b, &QAbstractButton::clicked, panel, c.id);
    }
    // A level bar paints its whole box too.
    if (qobject_cast<QProgressBar*>(w)) {
        w->setAttribute(Qt::WA_OpaquePaintEvent);
        setPlainFont(w, c.kind);
    }
    if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) return wireSpinBox(s, panel, c.id);
    if (auto* cb = qobject_cast<QComboBox*>(w))
        return onCommit(cb, &QComboBox::activated, panel, c.id);
    if (auto* l = qobject_cast<QListWidget*>(w)) return wireList(l, panel, c.id);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // A display changes every tick: it paints its whole box, so the group around it is
        // not painted again under it.
        if (e->isReadOnly()) {
            e->setAttribute(Qt::WA_OpaquePaintEvent);
            setPlainFont(e, c.kind);
            if (c.kind == CTRL_INDICATOR) ui::paintDisplay(e);
        }
        QObject::connect(e, &QLineEdit::editingFinished, e, [e, panel, id = c.id] {
            if (!e->isModified()) return;
            e->setModified(false);
            ui::commit(panel, id);
        });
    }
}

// The window's close button commits the close control; the program decides what
// happens to the window.
class CloseFilter : public QObject {
  public:
    CloseFilter(int panel, QObject* parent) : QObject(parent), panel_(panel) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Close) return QObject::eventFilter(watched, event);
        ui::Panel* p = ui::findPanel(panel_);
        if (!p || !p->closeControl) return false;
        event->ignore();
        ui::commit(panel_, p->closeControl);
        return true;
    }

  private:
    int panel_;
};

// Enter and Escape reach the panel when the field with the focus did not take them; they then
// click the panel's Enter or Escape control. A focused command button answers Enter itself.
class KeyFilter : public QObject {
  public:
    KeyFilter(int panel, QObject* parent) : QObject(parent), panel_(panel) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        ui::Panel* p = ui::findPanel(panel_);
        if (!p || (key->modifiers() & ~Qt::KeypadModifier)) return false;
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (!enter && key->key() != Qt::Key_Escape) return false;
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        if (enter && focused && p->widget->isAncestorOf(focused)) return click(focused);
        int err = 0;
        ui::Control* c = ui::findControl(panel_, enter ? p->enterControl : p->escapeControl, &err);
        return c && click(qobject_cast<QAbstractButton*>(c->widget));
    }

  private:
    static bool click(QAbstractButton* b) {
        if (!b || !b->isEnabled() || !b->isVisibleTo(b->window())) return false;
        b->click();
        return true;
    }
    int panel_;
};

// The control named by a panel property: its id, 0 when none is named or it is not declared
// (the window then simply hides on close); a name that is not in the panel is a load failure.
int namedControl(const char* fileName, int resourceId, QWidget* panel, const ui::Panel& p,
                 const char* property, const char* role, int* id) {
    *id = 0;
    const QString name = panel->property(property).toString();
    if (name.isEmpty()) return 0;
    for (const auto& [control, c] : p.controls)
        if (c.widget && c.widget->objectName() == name) {
            *id = control;
            return 0;
        }
    if (!panel->findChild<QWidget*>(name))
        return fail(UIE_CONTROL_MISMATCH,
                    QStringLiteral("%1: %2 control \"%3\" is missing")
                        .arg(panelName(fileName, resourceId, panel), QLatin1String(role), name));
    return 0;
}

int findKeyControls(const char* fileName, int resourceId, QWidget* panel, ui::Panel* p) {
    int rc = namedControl(fileName, resourceId, panel, *p, "closeCtrl", "close", &p->closeControl);
    if (rc == 0)
        rc = namedControl(fileName, resourceId, panel, *p, "enterCtrl", "Enter", &p->enterControl);
    if (rc == 0)
        rc = namedControl(fileName, resourceId, panel, *p, "escapeCtrl", "Escape",
                          &p->escapeControl);
    return rc;
}

// Selector entries get their values from the property "itemValues" ("0,1,5"); entries
// without one answer their index.
void initialiseRings(QWidget* panel) {
    for (QComboBox* c : panel->findChildren<QComboBox*>()) {
        const QStringList values = c->property("itemValues").toString().split(QLatin1Char(','));
        for (int i = 0; i < c->count() && i < values.size(); ++i) {
            bool ok = false;
            const int v = values[i].trimmed().toInt(&ok);
            if (ok) c->setItemData(i, v);
        }
    }
}

void initialiseLists(QWidget* panel) {
    for (QListWidget* l : panel->findChildren<QListWidget*>())
        for (int i = 0; i < l->count() && !l->property("commitOnActivate").toBool(); ++i) {
            QListWidgetItem* item = l->item(i);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            if (!item->data(Qt::CheckStateRole).isValid()) item->setCheckState(Qt::Unchecked);
            item->setData(Qt::UserRole + 1, static_cast<int>(item->checkState()));
        }
}

int buildPanel(const char* fileName, int resourceId, QWidget* w, std::unique_ptr<ui::Panel>& p) {
    p = std::make_unique<ui::Panel>();
    p->resource = resourceId;
    p->fileKey = fileKey(fileName);
    p->widget = w;
    int rc = checkCallbacks(fileName, resourceId, w);
    if (rc == 0) rc = bindControls(fileName, resourceId, w, p.get());
    if (rc == 0) rc = findKeyControls(fileName, resourceId, w, p.get());
    return rc;
}

// A panel opens at its size hint, with its scroll areas as tall as what they hold, within the
// screen (and a title bar's room); it shrinks to its minimum, its scroll areas scrolling.
QSize openingSize(QWidget* w) {
    QSize size = w->size().expandedTo(w->sizeHint());
    for (QScrollArea* area : w->findChildren<QScrollArea*>()) {
        if (!area->widgetResizable() || !area->widget()) continue;
        const int frame = 2 * area->frameWidth();
        const int extra = area->widget()->sizeHint().height() + frame - area->sizeHint().height();
        if (extra > 0) size.rheight() += extra;
    }
    if (QScreen* screen = w->screen()) {
        constexpr int kTitleBar = 40;
        size = size.boundedTo(screen->availableGeometry().size() - QSize(0, kTitleBar));
    }
    return size.expandedTo(w->minimumSizeHint());
}

// Looks a panel asks for by property instead of a style sheet: with a style sheet every widget
// of the window is drawn through Qt's style sheet engine, which matches its rules again at
// each paint (most of what a screen of changing displays costs).
//   "readOnlyGround" "window": read-only text boxes and spin boxes on the window's colour;
//   "boldGroupTitles": the titles of group boxes bold, what they hold not.
void applyLooks(QWidget* panel) {
    const bool windowGround =
        panel->property("readOnlyGround").toString() == QLatin1String("window");
    const bool boldTitles = panel->property("boldGroupTitles").toBool();
    if (!windowGround && !boldTitles) return;
    for (QWidget* w : panel->findChildren<QWidget*>()) {
        auto* e = qobject_cast<QLineEdit*>(w);
        auto* s = qobject_cast<QAbstractSpinBox*>(w);
        if (windowGround && ((e && e->isReadOnly()) || (s && s->isReadOnly()))) {
            QPalette palette = w->palette();
            for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                palette.setBrush(group, QPalette::Base, palette.brush(group, QPalette::Window));
            w->setPalette(palette);
        }
        if (boldTitles && qobject_cast<QGroupBox*>(w)) {
            QFont bold = w->font();
            bold.setBold(true);
            w->setFont(bold);
            for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                QFont normal = child->font();
                normal.setBold(false);
                child->setFont(normal);
            }
        }
    }
}

void activatePanel(ui::Panel* p, int parentPanel) {
    QWidget* w = p->widget;
    if (ui::Panel* parent = ui::findPanel(parentPanel))
        if (parent->widget) w->setParent(parent->widget, Qt::Window);
    applyLooks(w);
    initialiseLists(w);
    initialiseRings(w);
    ui::applyNumberLocale(w);
    w->installEventFilter(new CloseFilter(p->handle, w));
    if (p->enterControl || p->escapeControl) w->installEventFilter(new KeyFilter(p->handle, w));
    for (auto& [id, c] : p->controls)
        wireControl(c, p->handle);
    w->resize(openingSize(w));
}

} // namespace

int DeclarePanelControls(const char* fileName, int resourceId, const CtrlBinding* controls,
                         int count) {
    if (!fileName || count < 0 || (count > 0 && !controls)) return UIE_BAD_INDEX;
    std::vector<Declaration> list;
    for (int i = 0; i < count; ++i) {
        if (controls[i].id <= 0 || !controls[i].objectName) return UIE_BAD_CONTROL;
        list.push_back(
            {controls[i].id, QString::fromUtf8(controls[i].objectName), controls[i].kind});
    }
    g_declarations[{fileKey(fileName), resourceId}] = std::move(list);
    return 0;
}

const char* GetPanelLoadError(void) {
    return g_loadError.constData();
}

int LoadPanel(int parentPanel, const char* fileName, int resourceId) {
    g_loadError.clear();
    if (!ui::started()) return fail(UIE_NOT_STARTED, QStringLiteral("The engine is not started"));
    if (!fileName) return fail(UIE_FILE_NOT_FOUND, QStringLiteral("No panel file named"));
    if (parentPanel != 0 && !ui::findPanel(parentPanel))
        return fail(UIE_BAD_HANDLE,
                    QStringLiteral("Panel file \"%1\", panel %2: no parent panel %3")
                        .arg(QString::fromUtf8(fileName))
                        .arg(resourceId)
                        .arg(parentPanel));
    QByteArray bytes;
    const QString host = ui::hostPath(fileName);
    int rc = readPanelFile(fileName, host, &bytes);
    if (rc != 0) return rc;
    auto [at, fresh] = g_panelForms.try_emplace({host, resourceId});
    if (fresh) at->second = onePanelForm(bytes, resourceId);
    QWidget* form = loadForm(fileName, at->second, &rc);
    if (!form) return rc;
    QWidget* w = takePanel(form, resourceId);
    delete form;
    if (w && TranslationInForce()) translatePanel(w);
    if (!w)
        return fail(
            UIE_NO_SUCH_PANEL,
            QStringLiteral("Panel file \"%1\" has no panel %2").arg(fileName).arg(resourceId));
    std::unique_ptr<ui::Panel> p;
    rc = buildPanel(fileName, resourceId, w, p);
    if (rc != 0) {
        delete w;
        return rc;
    }
    p->handle = g_nextHandle++;
    ui::Panel* raw = p.get();
    ui::panels()[raw->handle] = std::move(p);
    ui::indexPanel(raw->handle, raw);
    activatePanel(raw, parentPanel);
    return raw->handle;
}
