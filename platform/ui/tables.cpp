// Tables of text cells (QTableWidget): whole rows are chosen, cells are not edited.
#include "platform/ui/ui_internal.h"

#include <QAbstractItemView>
#include <QTableWidget>

namespace {

QTableWidget* tableOf(int panel, int control, int* err) {
    ui::Control* c = ui::findControl(panel, control, err);
    if (!c) return nullptr;
    auto* t = qobject_cast<QTableWidget*>(c->widget);
    if (!t) *err = UIE_BAD_CONTROL;
    return t;
}

// The table, when row and column name a cell of it.
QTableWidget* cellOf(int panel, int control, int row, int column, int* err) {
    QTableWidget* t = tableOf(panel, control, err);
    if (t && (row < 0 || row >= t->rowCount() || column < 0 || column >= t->columnCount())) {
        *err = UIE_BAD_INDEX;
        return nullptr;
    }
    return t;
}

} // namespace

int SetNumTableRows(int panel, int control, int count) {
    int err = 0;
    QTableWidget* t = tableOf(panel, control, &err);
    if (!t) return err;
    if (count < 0) return UIE_BAD_INDEX;
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setRowCount(count);
    return 0;
}

int GetNumTableRows(int panel, int control, int* count) {
    int err = 0;
    QTableWidget* t = tableOf(panel, control, &err);
    if (!t) return err;
    *count = t->rowCount();
    return 0;
}

int SetTableCellVal(int panel, int control, int row, int column, const char* text) {
    int err = 0;
    QTableWidget* t = cellOf(panel, control, row, column, &err);
    if (!t) return err;
    const QString value = ui::fromUtf8(text);
    if (QTableWidgetItem* item = t->item(row, column)) {
        if (item->text() != value) item->setText(value);
        return 0;
    }
    t->setItem(row, column, new QTableWidgetItem(value));
    return 0;
}

int GetTableCellVal(int panel, int control, int row, int column, char* text, int size) {
    int err = 0;
    QTableWidget* t = cellOf(panel, control, row, column, &err);
    if (!t) return err;
    QTableWidgetItem* item = t->item(row, column);
    return ui::copyOut(item ? item->text() : QString(), text, size);
}

int GetActiveTableRow(int panel, int control, int* row) {
    int err = 0;
    QTableWidget* t = tableOf(panel, control, &err);
    if (!t) return err;
    const QList<QTableWidgetSelectionRange> ranges = t->selectedRanges();
    *row = ranges.isEmpty() ? -1 : ranges.first().topRow();
    return 0;
}

int SetActiveTableRow(int panel, int control, int row) {
    int err = 0;
    QTableWidget* t = tableOf(panel, control, &err);
    if (!t) return err;
    if (row < -1 || row >= t->rowCount()) return UIE_BAD_INDEX;
    t->clearSelection();
    if (row >= 0) t->selectRow(row);
    return 0;
}
