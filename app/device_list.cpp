// The device list: one slot, one list item and one preview screen per pump module.
#include "app/app.h"
#include "app/operator.h"
#include "app/panel_ids.h"
#include "coordinator/record.h"
#include "platform/userint.h"
#include "platform/utility.h"
#include "vexa/sysinfo.h"

#include <cstring>
#include <string>

// The serial text is the identity's four most significant bytes in reverse order.
void Fun_MakeSerialText(uint64_t identity, char serialText[9]) {
    KTR218_MakeSerialText(identity, serialText);
}

int Fun_FindFirstFreePositionOnDeviceList(void) {
    for (int i = 0; i < DEVICE_LIST_SIZE; ++i)
        if (!DeviceList[i].used) return i;
    return -1;
}

uint64_t Fun_SlotIdentity(int slot) {
    return (static_cast<uint64_t>(DeviceList[slot].identityHigh) << 32) |
           DeviceList[slot].identityLow;
}

int Fun_FindSlot(uint64_t identity) {
    for (int i = 0; i < DEVICE_LIST_SIZE; ++i)
        if (DeviceList[i].used && Fun_SlotIdentity(i) == identity) return i;
    return -1;
}

int Fun_SlotOfPanel(int previewPanel) {
    for (int i = 0; i < DEVICE_LIST_SIZE; ++i)
        if (DeviceList[i].used && DeviceList[i].previewPanel == previewPanel) return i;
    return -1;
}

// The module is named by the station (association comments, or the program name and serial
// text); the list and the preview screen show that name.
int Fun_AddDeviceToList(uint32_t identityLow, uint32_t identityHigh) {
    int index = Fun_FindFirstFreePositionOnDeviceList();
    if (index < 0) return -1;
    uint64_t identity = (static_cast<uint64_t>(identityHigh) << 32) | identityLow;
    int known = Fun_Station().adopt(identity, Timer());
    if (known < 0) return -1;
    const StationModule& module = Fun_Station().module(known);
    DeviceSlot& slot = DeviceList[index];
    slot.used = 1;
    slot.identityLow = identityLow;
    slot.identityHigh = identityHigh;
    std::memcpy(slot.serialText, module.serial, sizeof slot.serialText);
    InsertListItem(MainPanel, MAIN_DEVICELIST, -1, module.name.c_str(), index);

    slot.previewPanel = LoadPanel(0, PanelFilePath, PANEL_PREVIEW);
    SetCtrlVal(slot.previewPanel, PREV_NAME, module.name.c_str());
    // Each preview window is told apart by its module's name (in the task bar too).
    const std::string title = module.name + " — Pump module";
    SetPanelAttribute(slot.previewPanel, ATTR_TITLE, title.c_str());
    SetCtrlVal(slot.previewPanel, PREV_SHORTCOMMENT, module.comment.c_str());
    return index;
}

int CbkFun_List(int panel, int control, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    int index = -1, slot = -1, checked = 0;
    if (GetCtrlIndex(panel, control, &index) < 0 || index < 0) return 0;
    if (GetValueFromIndex(panel, control, index, &slot) < 0) return 0;
    if (slot < 0 || slot >= DEVICE_LIST_SIZE || !DeviceList[slot].used) return 0;
    IsListItemChecked(panel, control, index, &checked);
    if (checked) {
        Fun_ShowWaitingValues(slot); // shown within a tick: the latest record's values
        DisplayPanel(DeviceList[slot].previewPanel);
    } else {
        HidePanel(DeviceList[slot].previewPanel);
    }
    return 0;
}

int CbkFun_Hide(int panel, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    const int slot = Fun_SlotOfPanel(panel);
    if (slot < 0) return 0;
    HidePanel(panel);
    int index = -1;
    if (GetIndexFromValue(MainPanel, MAIN_DEVICELIST, &index, slot) >= 0 && index >= 0)
        CheckListItem(MainPanel, MAIN_DEVICELIST, index, 0);
    return 0;
}
