// Colours and tool tips of single list items (a marker beside the label, which stays as it is).
#include "platform/ui/ui_internal.h"

#include <QBrush>
#include <QListWidget>

namespace {

// Returns the item only when the control is a QListWidget and index lies in [0, count). Otherwise
// it returns nullptr, with *err set to UIE_BAD_CONTROL or UIE_BAD_INDEX, or as findControl left
// it.
QListWidgetItem* itemOf(int panel, int control, int index, int* err) {
    ui::Control* c = ui::findControl(panel, control, err);
    if (!c) return nullptr;
    auto* list = qobject_cast<QListWidget*>(c->widget);
    if (!list) {
        *err = UIE_BAD_CONTROL;
        return nullptr;
    }
    if (index < 0 || index >= list->count()) {
        *err = UIE_BAD_INDEX;
        return nullptr;
    }
    return list->item(index);
}

// Maps an attribute to the item data role that holds it. Any other attribute gives -1, which the
// callers report as UIE_BAD_ATTRIBUTE.
int roleOf(int attribute) {
    if (attribute == ATTR_TEXT_COLOR) return Qt::ForegroundRole;
    if (attribute == ATTR_TEXT_BGCOLOR) return Qt::BackgroundRole;
    if (attribute == ATTR_TOOLTIP_TEXT) return Qt::ToolTipRole;
    return -1;
}

// The change of an item's look is no change of its check mark: no commit, no signal.
void setItemData(QListWidgetItem* item, int role, const QVariant& value) {
    const QSignalBlocker block(item->listWidget());
    item->setData(role, value);
}

} // namespace

int SetListItemAttribute(int panel, int control, int index, int attribute, int value) {
    int err = 0;
    QListWidgetItem* item = itemOf(panel, control, index, &err);
    if (!item) return err;
    int role = roleOf(attribute);
    // This overload takes only the two colour attributes; a tooltip goes through the string
    // overload.
    if (role < 0 || attribute == ATTR_TOOLTIP_TEXT) return UIE_BAD_ATTRIBUTE;
    QVariant brush;
    // A negative value leaves brush as an invalid QVariant, so the role is stored unset and reads
    // back as -1. Otherwise only the low 24 bits are kept, and QColor(QRgb) makes them opaque:
    // 0x12FF0000 becomes 0xFF0000.
    if (value >= 0) brush = QBrush(QColor(QRgb(static_cast<unsigned>(value) & 0xFFFFFFu)));
    // The write is skipped when the stored value already equals the new one.
    if (item->data(role) != brush) setItemData(item, role, brush);
    return 0;
}

int SetListItemAttribute(int panel, int control, int index, int attribute, const char* value) {
    int err = 0;
    QListWidgetItem* item = itemOf(panel, control, index, &err);
    if (!item) return err;
    if (attribute != ATTR_TOOLTIP_TEXT) return UIE_BAD_ATTRIBUTE;
    const QString text = ui::fromUtf8(value);
    // As with colours, an unchanged tooltip is not written again.
    if (item->toolTip() != text) setItemData(item, Qt::ToolTipRole, text);
    return 0;
}

int GetListItemAttribute(int panel, int control, int index, int attribute, int* value) {
    int err = 0;
    QListWidgetItem* item = itemOf(panel, control, index, &err);
    if (!item) return err;
    int role = roleOf(attribute);
    if (role < 0 || attribute == ATTR_TOOLTIP_TEXT || !value) return UIE_BAD_ATTRIBUTE;
    // An unset role answers -1; a set one answers its RGB without alpha, so a value in 0..0xFFFFFF
    // round-trips through SetListItemAttribute.
    const QVariant v = item->data(role);
    *value = v.isValid() ? static_cast<int>(v.value<QBrush>().color().rgb() & 0xFFFFFFu) : -1;
    return 0;
}
