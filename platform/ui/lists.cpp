// List boxes with check marks (QListWidget; selectors share the item functions)
// and text boxes, whose lines are the blocks of the document.
#include "platform/ui/ui_internal.h"

#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// This is the same role that wireList in panel_loader.cpp compares with an item's new check state
// to tell a user's check from other item changes.
constexpr int kLastCheck = Qt::UserRole + 1; // check state the user's commit compares with

// Accepts list boxes (QListWidget) and selectors (QComboBox). Any other widget gives
// UIE_BAD_CONTROL.
QWidget* itemsWidget(int panel, int control, int* err) {
    ui::Control* c = ui::findControl(panel, control, err);
    if (!c) return nullptr;
    if (qobject_cast<QListWidget*>(c->widget) || qobject_cast<QComboBox*>(c->widget))
        return c->widget;
    *err = UIE_BAD_CONTROL;
    return nullptr;
}

// Only for widgets that passed itemsWidget: anything that is not a QListWidget is taken to be a
// QComboBox.
int itemCount(QWidget* w) {
    if (auto* l = qobject_cast<QListWidget*>(w)) return l->count();
    return static_cast<QComboBox*>(w)->count();
}

// Narrows to list boxes, since only they carry check marks: a selector gives UIE_BAD_CONTROL. The
// index must lie in [0, count).
QListWidget* listOf(int panel, int control, int index, int* err) {
    QWidget* w = itemsWidget(panel, control, err);
    auto* l = qobject_cast<QListWidget*>(w);
    if (w && !l) *err = UIE_BAD_CONTROL;
    if (l && (index < 0 || index >= l->count())) {
        *err = UIE_BAD_INDEX;
        return nullptr;
    }
    return l;
}

// Storing kLastCheck alongside the state means the itemChanged this change raises finds both equal
// and is not taken as the user's commit.
void setItemChecked(QListWidgetItem* item, bool checked) {
    const Qt::CheckState state = checked ? Qt::Checked : Qt::Unchecked;
    item->setCheckState(state);
    item->setData(kLastCheck, static_cast<int>(state));
}

// When widget is given, it receives the control's widget even if the widget proves not to be a
// text box.
QTextDocument* textBox(int panel, int control, int* err, QWidget** widget = nullptr) {
    ui::Control* c = ui::findControl(panel, control, err);
    if (!c) return nullptr;
    if (widget) *widget = c->widget;
    if (auto* p = qobject_cast<QPlainTextEdit*>(c->widget)) return p->document();
    if (auto* t = qobject_cast<QTextEdit*>(c->widget)) return t->document();
    *err = UIE_BAD_CONTROL;
    return nullptr;
}

// An empty document has one empty block; it counts as one line only after a line
// was put into it.
const char* const kHasLine = "_orlixHasLine";

// An empty document with no line put in counts 0 lines. After inserting "" it is still empty but
// has kHasLine set, so it counts blockCount() = 1.
int lineCount(QWidget* w, QTextDocument* doc) {
    if (doc->isEmpty() && !w->property(kHasLine).toBool()) return 0;
    return doc->blockCount();
}

// Only a QPlainTextEdit is scrolled; a QTextEdit keeps its position.
void scrollToEnd(QWidget* w) {
    if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        p->verticalScrollBar()->setValue(p->verticalScrollBar()->maximum());
}

} // namespace

// Index -1 appends, and insertion is allowed at index == count. A selector stores value as item
// data. A list item stores it under Qt::UserRole, is made checkable and starts unchecked, with
// kLastCheck matching.
int InsertListItem(int panel, int control, int index, const char* label, int value) {
    int err = 0;
    QWidget* w = itemsWidget(panel, control, &err);
    if (!w) return err;
    const int count = itemCount(w);
    if (index == -1) index = count;
    if (index < 0 || index > count) return UIE_BAD_INDEX;
    // With the widget's signals blocked, inserting raises none of them, for example a selector's
    // current-index change when its first item arrives.
    const QSignalBlocker block(w);
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        c->insertItem(index, ui::fromUtf8(label), value);
        return 0;
    }
    auto* item = new QListWidgetItem(ui::fromUtf8(label));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setData(Qt::UserRole, value);
    setItemChecked(item, false);
    static_cast<QListWidget*>(w)->insertItem(index, item);
    return 0;
}

// Only the label and value change; a list item keeps its check state and a selector its current
// index.
int ReplaceListItem(int panel, int control, int index, const char* label, int value) {
    int err = 0;
    QWidget* w = itemsWidget(panel, control, &err);
    if (!w) return err;
    if (index < 0 || index >= itemCount(w)) return UIE_BAD_INDEX;
    const QSignalBlocker block(w);
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        c->setItemText(index, ui::fromUtf8(label));
        c->setItemData(index, value);
        return 0;
    }
    QListWidgetItem* item = static_cast<QListWidget*>(w)->item(index);
    item->setText(ui::fromUtf8(label));
    item->setData(Qt::UserRole, value);
    return 0;
}

int CheckListItem(int panel, int control, int index, int checked) {
    int err = 0;
    QListWidget* l = listOf(panel, control, index, &err);
    if (!l) return err;
    const QSignalBlocker block(l);
    // Any nonzero value counts as checked.
    setItemChecked(l->item(index), checked != 0);
    l->viewport()->update();
    return 0;
}

int IsListItemChecked(int panel, int control, int index, int* checked) {
    int err = 0;
    QListWidget* l = listOf(panel, control, index, &err);
    if (!l) return err;
    // A null out pointer is reported as UIE_BAD_INDEX, like the other getters here.
    if (!checked) return UIE_BAD_INDEX;
    *checked = l->item(index)->checkState() == Qt::Checked ? 1 : 0;
    return 0;
}

// Finds the first item holding value. When none matches, *index is -1 and the result is
// UIE_BAD_INDEX.
int GetIndexFromValue(int panel, int control, int* index, int value) {
    int err = 0;
    QWidget* w = itemsWidget(panel, control, &err);
    if (!w) return err;
    if (!index) return UIE_BAD_INDEX;
    int found = -1;
    if (auto* c = qobject_cast<QComboBox*>(w))
        found = c->findData(value);
    else {
        auto* l = static_cast<QListWidget*>(w);
        for (int i = 0; i < l->count() && found < 0; ++i)
            if (l->item(i)->data(Qt::UserRole).toInt() == value) found = i;
    }
    *index = found;
    return found < 0 ? UIE_BAD_INDEX : 0;
}

int GetValueFromIndex(int panel, int control, int index, int* value) {
    int err = 0;
    QWidget* w = itemsWidget(panel, control, &err);
    if (!w) return err;
    if (!value || index < 0 || index >= itemCount(w)) return UIE_BAD_INDEX;
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        // A selector entry without data, such as one with no "itemValues" entry, answers its own
        // index.
        const QVariant d = c->itemData(index);
        *value = d.isValid() ? d.toInt() : index;
    } else {
        *value = static_cast<QListWidget*>(w)->item(index)->data(Qt::UserRole).toInt();
    }
    return 0;
}

int GetCtrlIndex(int panel, int control, int* index) {
    int err = 0;
    QWidget* w = itemsWidget(panel, control, &err);
    if (!w) return err;
    if (!index) return UIE_BAD_INDEX;
    // Either call gives -1 when nothing is current.
    if (auto* c = qobject_cast<QComboBox*>(w))
        *index = c->currentIndex();
    else
        *index = static_cast<QListWidget*>(w)->currentRow();
    return 0;
}

int SetCtrlIndex(int panel, int control, int index) {
    int err = 0;
    QWidget* w = itemsWidget(panel, control, &err);
    if (!w) return err;
    // Unlike InsertListItem, -1 is not accepted here.
    if (index < 0 || index >= itemCount(w)) return UIE_BAD_INDEX;
    const QSignalBlocker block(w);
    if (auto* c = qobject_cast<QComboBox*>(w))
        c->setCurrentIndex(index);
    else
        static_cast<QListWidget*>(w)->setCurrentRow(index);
    return 0;
}

int GetNumListItems(int panel, int control, int* count) {
    int err = 0;
    QWidget* w = itemsWidget(panel, control, &err);
    if (!w) return err;
    if (!count) return UIE_BAD_INDEX;
    *count = itemCount(w);
    return 0;
}

int GetLabelFromIndex(int panel, int control, int index, char* label, int size) {
    int err = 0;
    QWidget* w = itemsWidget(panel, control, &err);
    if (!w) return err;
    if (index < 0 || index >= itemCount(w)) return UIE_BAD_INDEX;
    // The result is whatever copyOut returns for the label and buffer size.
    if (auto* c = qobject_cast<QComboBox*>(w)) return ui::copyOut(c->itemText(index), label, size);
    return ui::copyOut(static_cast<QListWidget*>(w)->item(index)->text(), label, size);
}

// With lines "a","b" (count 2), index 2 appends "\nc" at the end, and index 0 inserts "c\n" before
// block 0. Into a document with no lines, the text fills its single empty block with no newline.
int InsertTextBoxLine(int panel, int control, int index, const char* text) {
    int err = 0;
    QWidget* w = nullptr;
    QTextDocument* doc = textBox(panel, control, &err, &w);
    if (!doc) return err;
    const int count = lineCount(w, doc);
    if (index == -1) index = count;
    if (index < 0 || index > count) return UIE_BAD_INDEX;
    const QString line = ui::fromUtf8(text);
    QTextCursor cur(doc);
    if (count == 0) {
        cur.insertText(line);
    } else if (index == count) {
        cur.movePosition(QTextCursor::End);
        cur.insertText(QStringLiteral("\n") + line);
    } else {
        cur.setPosition(doc->findBlockByNumber(index).position());
        cur.insertText(line + QStringLiteral("\n"));
    }
    // Set even for an empty line, so that an empty document still counts one line.
    w->setProperty(kHasLine, true);
    // Only an append scrolls, so that the newest line stays in view.
    if (index == count) scrollToEnd(w);
    return 0;
}

int DeleteTextBoxLine(int panel, int control, int index) {
    int err = 0;
    QWidget* w = nullptr;
    QTextDocument* doc = textBox(panel, control, &err, &w);
    if (!doc) return err;
    const int count = lineCount(w, doc);
    if (index < 0 || index >= count) return UIE_BAD_INDEX;
    QTextCursor cur(doc);
    const QTextBlock block = doc->findBlockByNumber(index);
    // Deleting the only line clears everything and drops kHasLine, so the count becomes 0 rather
    // than 1.
    if (count == 1) {
        cur.select(QTextCursor::Document);
        cur.removeSelectedText();
        w->setProperty(kHasLine, false);
        return 0;
    }
    // Take the line with one of its line ends: the following one, or for the last
    // line the preceding one.
    const bool last = index == count - 1;
    // With "a\nb", block 1 has position 2 and length 2, the length including its separator.
    // Deleting it selects 1..3, which is "\nb". Deleting block 0 selects 0..2, which is "a\n".
    const int start = last ? block.position() - 1 : block.position();
    const int end = last ? block.position() + block.length() - 1 : block.next().position();
    cur.setPosition(start);
    cur.setPosition(end, QTextCursor::KeepAnchor);
    cur.removeSelectedText();
    return 0;
}

int ResetTextBox(int panel, int control, const char* text) {
    int err = 0;
    QWidget* w = nullptr;
    QTextDocument* doc = textBox(panel, control, &err, &w);
    if (!doc) return err;
    const QString t = ui::fromUtf8(text);
    if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        p->setPlainText(t);
    else
        static_cast<QTextEdit*>(w)->setPlainText(t);
    // Non-empty text counts as lines, and "a\n" gives two, the second empty. Empty text leaves
    // zero lines.
    w->setProperty(kHasLine, !t.isEmpty());
    return 0;
}

int GetNumTextBoxLines(int panel, int control, int* count) {
    int err = 0;
    QWidget* w = nullptr;
    QTextDocument* doc = textBox(panel, control, &err, &w);
    if (!doc) return err;
    if (!count) return UIE_BAD_INDEX;
    *count = lineCount(w, doc);
    return 0;
}

int GetTextBoxLine(int panel, int control, int index, char* text, int size) {
    int err = 0;
    QWidget* w = nullptr;
    QTextDocument* doc = textBox(panel, control, &err, &w);
    if (!doc) return err;
    if (index < 0 || index >= lineCount(w, doc)) return UIE_BAD_INDEX;
    // The line's text, without its line end, goes through copyOut into the caller's buffer.
    return ui::copyOut(doc->findBlockByNumber(index).text(), text, size);
}
