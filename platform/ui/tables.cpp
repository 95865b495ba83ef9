// Tables of text cells (QTableWidget): whole rows are chosen, cells are not edited. A table may
// stand beside a list box of the same panel (property "rowsOf" naming the list): it then has
// one row per item of the list, at the same height, scrolled and selected with it, and the list
// gets a header of its own above it (property "listHeader") so that its items line up with the
// table's rows. The list keeps its items, texts and check marks as they are.
//
// Items and cells that carry colours of their own keep them when selected; the selection is
// then drawn as a frame, so that a marked row stays marked while it is the current one.
#include "platform/ui/ui_internal.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <algorithm>

namespace {

constexpr int kMarkRole = Qt::UserRole + 20; // the cell's mark (CELL_MARK_*)
constexpr int kMarkSize = 14;

class MarkedItemDelegate : public QStyledItemDelegate {
  public:
    MarkedItemDelegate(int rowHeight, QObject* parent)
        : QStyledItemDelegate(parent), rowHeight_(rowHeight) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        return {s.width(), std::max(s.height(), rowHeight_)};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        if (!selected || !index.data(Qt::BackgroundRole).isValid())
            return QStyledItemDelegate::paint(painter, option, index);
        QStyleOptionViewItem own = option;
        own.state &= ~QStyle::State_Selected;
        QStyledItemDelegate::paint(painter, own, index);
        painter->save();
        painter->setPen(QPen(option.palette.color(QPalette::Highlight), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
        painter->restore();
    }

  private:
    int rowHeight_;
};

// A round mark in the state's colour with a white sign, outlined, so that it reads on any
// ground, the selection's included.
QIcon markIcon(int mark) {
    static QIcon cache[CELL_MARK_OFF + 1];
    if (mark <= CELL_MARK_NONE || mark > CELL_MARK_OFF) return {};
    if (!cache[mark].isNull()) return cache[mark];
    struct Look {
        QColor fill;
        QChar sign;
    };
    const Look looks[] = {{},
                          {QColor(0x1E, 0x9E, 0x3A), QChar(0x2713)}, // good: a tick
                          {QColor(0xD0, 0x10, 0x10), QLatin1Char('!')},
                          {QColor(0x80, 0x80, 0x80), QLatin1Char('?')},
                          {QColor(0xFF, 0xFF, 0xFF), QChar(0x2013)}}; // off: a dash
    const Look& look = looks[mark];
    QPixmap pm(kMarkSize, kMarkSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
    p.setBrush(look.fill);
    p.drawEllipse(QRectF(0.5, 0.5, kMarkSize - 1, kMarkSize - 1));
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(kMarkSize - 4);
    p.setFont(f);
    p.setPen(mark == CELL_MARK_OFF ? QColor(0x30, 0x30, 0x30) : Qt::white);
    p.drawText(QRect(0, 0, kMarkSize, kMarkSize), Qt::AlignCenter, QString(look.sign));
    p.end();
    cache[mark] = QIcon(pm);
    return cache[mark];
}

QTableWidget* tableOf(int panel, int control, int* err) {
    ui::Control* c = ui::findControl(panel, control, err);
    if (!c) return nullptr;
    auto* t = qobject_cast<QTableWidget*>(c->widget);
    if (!t) *err = UIE_BAD_CONTROL;
    return t;
}

// The cell, made when it is first written; nullptr with *err set outside the table.
QTableWidgetItem* cellOf(int panel, int control, int row, int column, int* err) {
    QTableWidget* t = tableOf(panel, control, err);
    if (!t) return nullptr;
    if (row < 0 || row >= t->rowCount() || column < 0 || column >= t->columnCount()) {
        *err = UIE_BAD_INDEX;
        return nullptr;
    }
    QTableWidgetItem* item = t->item(row, column);
    if (!item) {
        const QSignalBlocker block(t);
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        t->setItem(row, column, item);
    }
    return item;
}

// What a cell needs beyond its text's advance (margins, and its mark when it has one),
// measured once per table through its delegate.
int cellPadding(QTableWidget* t, bool marked) {
    const char* name = marked ? "_orlixMarkedPadding" : "_orlixPadding";
    const QVariant known = t->property(name);
    if (known.isValid()) return known.toInt();
    const QString text = QStringLiteral("0");
    QStyleOptionViewItem option;
    option.initFrom(t);
    option.font = t->font();
    option.fontMetrics = t->fontMetrics();
    const int small = t->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, t);
    option.decorationSize = QSize(small, small);
    QStandardItemModel model(1, 1);
    model.setItem(0, 0, new QStandardItem(marked ? markIcon(CELL_MARK_GOOD) : QIcon(), text));
    const int width = t->itemDelegate()->sizeHint(option, model.index(0, 0)).width();
    const int padding = width - t->fontMetrics().horizontalAdvance(text) + 2;
    t->setProperty(name, padding);
    return padding;
}

// A column grows to fit a cell that got wider than it and never shrinks, so that values that
// change every second neither move the columns nor make the table measure every row again.
void fitColumn(QTableWidget* t, QTableWidgetItem* item) {
    if (t->horizontalHeader()->stretchLastSection() && item->column() == t->columnCount() - 1)
        return;
    // The advances of the characters one by one: no shaping, at worst a pixel or two more
    // than the text's own advance.
    const QFontMetrics fm = t->fontMetrics();
    int advance = 0;
    for (QChar c : item->text())
        advance += fm.horizontalAdvance(c);
    const int need = advance + cellPadding(t, !item->icon().isNull()) + 2 * t->showGrid();
    if (need > t->columnWidth(item->column())) t->setColumnWidth(item->column(), need);
}

QBoxLayout* boxHolding(QLayout* layout, QWidget* w, int* at) {
    if (!layout) return nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w) {
            *at = i;
            return qobject_cast<QBoxLayout*>(layout);
        }
        if (QBoxLayout* inner = boxHolding(item->layout(), w, at)) return inner;
    }
    return nullptr;
}

// A one-section header above the list, looking like the table's.
void addListHeader(QListWidget* list, QTableWidget* table, const QString& text) {
    int at = -1;
    QBoxLayout* box =
        boxHolding(list->parentWidget() ? list->parentWidget()->layout() : nullptr, list, &at);
    if (!box || box->direction() != QBoxLayout::TopToBottom) return;
    auto* model = new QStandardItemModel(0, 1, list);
    model->setHorizontalHeaderLabels({text});
    auto* header = new QHeaderView(Qt::Horizontal, list->parentWidget());
    header->setModel(model);
    header->setStretchLastSection(true);
    header->setSectionsClickable(false);
    header->setFixedHeight(table->horizontalHeader()->sizeHint().height());
    header->setFrameStyle(table->frameStyle());
    box->insertWidget(at, header);
}

void followRows(QListWidget* list, QTableWidget* table) {
    auto sync = [list, table] {
        const QSignalBlocker block(table);
        table->setRowCount(list->count());
    };
    QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, table, sync);
    QObject::connect(list->model(), &QAbstractItemModel::rowsRemoved, table, sync);
    sync();
}

void followSelection(QListWidget* list, QTableWidget* table) {
    // From the list's selection model, so that a current item set by the program counts too.
    QObject::connect(list->selectionModel(), &QItemSelectionModel::currentRowChanged, table,
                     [table](const QModelIndex& current) {
                         const int row = current.row();
                         if (row >= 0 && table->currentRow() != row) table->selectRow(row);
                         if (row < 0) table->clearSelection();
                     });
    QObject::connect(table, &QTableWidget::currentCellChanged, list, [list](int row) {
        if (row >= 0 && list->currentRow() != row) list->setCurrentRow(row);
    });
}

void followScrolling(QListWidget* list, QTableWidget* table) {
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScrollBar* a = list->verticalScrollBar();
    QScrollBar* b = table->verticalScrollBar();
    QObject::connect(b, &QScrollBar::valueChanged, a, &QScrollBar::setValue);
    QObject::connect(a, &QScrollBar::valueChanged, b, &QScrollBar::setValue);
}

} // namespace

namespace ui {

void makeTable(QWidget* w) {
    auto* table = qobject_cast<QTableWidget*>(w);
    if (!table) return;
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setWordWrap(false);
    // Columns as wide as their headers, growing with their texts (fitColumn); the last one
    // takes what is left.
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    const int rowHeight = std::max(table->fontMetrics().height() + 8, kMarkSize + 6);
    table->verticalHeader()->setMinimumSectionSize(rowHeight);
    table->verticalHeader()->setDefaultSectionSize(rowHeight);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->setItemDelegate(new MarkedItemDelegate(rowHeight, table));
    const QString listName = w->property("rowsOf").toString();
    QWidget* panel = w->window();
    auto* list = listName.isEmpty() ? nullptr : panel->findChild<QListWidget*>(listName);
    if (!list) return;
    table->verticalHeader()->hide();
    list->setItemDelegate(new MarkedItemDelegate(rowHeight, list));
    list->setUniformItemSizes(true);
    addListHeader(list, table, w->property("listHeader").toString());
    followRows(list, table);
    followSelection(list, table);
    followScrolling(list, table);
}

} // namespace ui

int InsertTableRows(int panel, int control, int index, int count) {
    int err = 0;
    QTableWidget* t = tableOf(panel, control, &err);
    if (!t) return err;
    if (index == -1) index = t->rowCount();
    if (index < 0 || index > t->rowCount() || count < 0) return UIE_BAD_INDEX;
    const QSignalBlocker block(t);
    for (int i = 0; i < count; ++i)
        t->insertRow(index);
    return 0;
}

int GetNumTableRows(int panel, int control, int* count) {
    int err = 0;
    QTableWidget* t = tableOf(panel, control, &err);
    if (!t) return err;
    if (!count) return UIE_BAD_INDEX;
    *count = t->rowCount();
    return 0;
}

int SetTableCellVal(int panel, int control, int row, int column, const char* text) {
    int err = 0;
    QTableWidgetItem* item = cellOf(panel, control, row, column, &err);
    if (!item) return err;
    // Compared as they are: an unchanged cell (most of them, each tick) costs no copy.
    if (QAnyStringView::equal(item->text(), QUtf8StringView(text ? text : ""))) return 0;
    item->setText(ui::fromUtf8(text));
    fitColumn(item->tableWidget(), item);
    return 0;
}

int GetTableCellVal(int panel, int control, int row, int column, char* text, int size) {
    int err = 0;
    QTableWidgetItem* item = cellOf(panel, control, row, column, &err);
    if (!item) return err;
    return ui::copyOut(item->text(), text, size);
}

int SetTableCellAttribute(int panel, int control, int row, int column, int attribute, int value) {
    int err = 0;
    QTableWidgetItem* item = cellOf(panel, control, row, column, &err);
    if (!item) return err;
    QVariant v;
    int role = -1;
    if (attribute == ATTR_TEXT_COLOR || attribute == ATTR_TEXT_BGCOLOR) {
        role = attribute == ATTR_TEXT_COLOR ? Qt::ForegroundRole : Qt::BackgroundRole;
        if (value >= 0) v = QBrush(QColor(QRgb(static_cast<unsigned>(value) & 0xFFFFFFu)));
    } else if (attribute == ATTR_CELL_MARK) {
        if (value < CELL_MARK_NONE || value > CELL_MARK_OFF) return UIE_BAD_INDEX;
        if (item->data(kMarkRole).toInt() == value) return 0;
        item->setData(kMarkRole, value);
        item->setIcon(markIcon(value));
        fitColumn(item->tableWidget(), item);
        return 0;
    } else {
        return UIE_BAD_ATTRIBUTE;
    }
    if (item->data(role) != v) item->setData(role, v);
    return 0;
}

int SetTableCellAttribute(int panel, int control, int row, int column, int attribute,
                          const char* value) {
    int err = 0;
    QTableWidgetItem* item = cellOf(panel, control, row, column, &err);
    if (!item) return err;
    if (attribute != ATTR_TOOLTIP_TEXT) return UIE_BAD_ATTRIBUTE;
    const QString t = ui::fromUtf8(value);
    if (item->toolTip() != t) item->setToolTip(t);
    return 0;
}

int GetTableCellAttribute(int panel, int control, int row, int column, int attribute, int* value) {
    int err = 0;
    QTableWidgetItem* item = cellOf(panel, control, row, column, &err);
    if (!item) return err;
    if (!value) return UIE_BAD_INDEX;
    if (attribute == ATTR_CELL_MARK) {
        *value = item->data(kMarkRole).toInt();
        return 0;
    }
    if (attribute != ATTR_TEXT_COLOR && attribute != ATTR_TEXT_BGCOLOR) return UIE_BAD_ATTRIBUTE;
    const QVariant v =
        item->data(attribute == ATTR_TEXT_COLOR ? Qt::ForegroundRole : Qt::BackgroundRole);
    *value = v.isValid() ? static_cast<int>(v.value<QBrush>().color().rgb() & 0xFFFFFFu) : -1;
    return 0;
}

int SetNumTableRows(int panel, int control, int count) {
    int err = 0;
    QTableWidget* t = tableOf(panel, control, &err);
    if (!t) return err;
    if (count < 0) return UIE_BAD_INDEX;
    t->setRowCount(count);
    return 0;
}

int GetActiveTableRow(int panel, int control, int* row) {
    int err = 0;
    QTableWidget* t = tableOf(panel, control, &err);
    if (!t) return err;
    if (!row) return UIE_BAD_INDEX;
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
