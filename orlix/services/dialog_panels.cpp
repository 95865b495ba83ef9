// The controls of the three panels of "OrlixG.Uir", loading them, and running a dialog.

#include "orlix/services/dialogs.h"

#include "platform/files.h"
#include "platform/userint.h"

#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace {

const char kPanelFile[] = "OrlixG.Uir";

const CtrlBinding kAddressControls[] = {
    {ADDR_CURRENT, "ADDR_CURRENT", CTRL_NUMERIC}, {ADDR_NEW, "ADDR_NEW", CTRL_NUMERIC},
    {ADDR_READ, "ADDR_READ", CTRL_INDICATOR},     {ADDR_ASSIGN, "ADDR_ASSIGN", CTRL_BUTTON},
    {ADDR_ASSIGN0, "ADDR_ASSIGN0", CTRL_BUTTON},  {ADDR_READ_BTN, "ADDR_READ_BTN", CTRL_BUTTON},
    {ADDR_CLOSE, "ADDR_CLOSE", CTRL_BUTTON},
};

const CtrlBinding kConnectorControls[] = {
    {CONN_COM1, "CONN_COM1", CTRL_TOGGLE},
    {CONN_COM1 + 1, "CONN_COM2", CTRL_TOGGLE},
    {CONN_COM1 + 2, "CONN_COM3", CTRL_TOGGLE},
    {CONN_COM1 + 3, "CONN_COM4", CTRL_TOGGLE},
    {CONN_STATE1, "CONN_STATE1", CTRL_STRING},
    {CONN_STATE1 + 1, "CONN_STATE2", CTRL_STRING},
    {CONN_STATE1 + 2, "CONN_STATE3", CTRL_STRING},
    {CONN_STATE1 + 3, "CONN_STATE4", CTRL_STRING},
    {CONN_OK, "CONN_OK", CTRL_BUTTON},
    {CONN_CANCEL, "CONN_CANCEL", CTRL_BUTTON},
};

// The editor's fixed controls; the byte fields are added by DeclareEditor.
const CtrlBinding kEditorControls[] = {
    {IO_CLOSE, "IO_CLOSE", CTRL_BUTTON},
    {IO_READ, "IO_READ", CTRL_BUTTON},
    {IO_WRITE, "IO_WRITE", CTRL_BUTTON},
    {IO_RESULT, "IO_RESULT", CTRL_INDICATOR},
    {IO_RD_START_DEC, "IO_RD_START_DEC", CTRL_NUMERIC},
    {IO_RD_START_HEX, "IO_RD_START_HEX", CTRL_NUMERIC},
    {IO_RD_COUNT, "IO_RD_COUNT", CTRL_NUMERIC},
    {IO_WR_START_DEC, "IO_WR_START_DEC", CTRL_NUMERIC},
    {IO_WR_START_HEX, "IO_WR_START_HEX", CTRL_NUMERIC},
    {IO_WR_COUNT, "IO_WR_COUNT", CTRL_NUMERIC},
};

void DeclareEditor(void) {
    static std::vector<std::string> names; // the bindings keep pointers to these
    static std::vector<CtrlBinding> controls;
    if (controls.empty()) {
        controls.assign(std::begin(kEditorControls), std::end(kEditorControls));
        names.reserve(4 * IO_BYTES);
        for (int k = 1; k <= IO_BYTES; ++k)
            for (bool write : {false, true})
                for (bool hex : {false, true}) {
                    names.push_back(std::string(write ? "IO_WR" : "IO_RD") + std::to_string(k) +
                                    (hex ? "_HEX" : "_DEC"));
                    controls.push_back({Orlix_PoleBajtuWeWy(k, write, hex), names.back().c_str(),
                                        write ? CTRL_NUMERIC : CTRL_INDICATOR});
                }
    }
    DeclarePanelControls(kPanelFile, ORLIX_PANEL_IO_EDITOR, controls.data(),
                         static_cast<int>(controls.size()));
}

void DeclareAll(void) {
    DeclarePanelControls(kPanelFile, ORLIX_PANEL_ADDRESS, kAddressControls,
                         static_cast<int>(std::size(kAddressControls)));
    DeclarePanelControls(kPanelFile, ORLIX_PANEL_CONNECTOR, kConnectorControls,
                         static_cast<int>(std::size(kConnectorControls)));
    DeclareEditor();
}

int LoadFrom(const char* path, int resource) {
    if (!GetFileInfo(path, nullptr)) return 0;
    int panel = LoadPanel(0, path, resource);
    return panel > 0 ? panel : 0;
}

} // namespace

int Orlix_PoleBajtuWeWy(int k, bool writeSide, bool hex) {
    return 100 + 4 * k + (writeSide ? 2 : 0) + (hex ? 1 : 0);
}

int Orlix_ZaladujPanel(const char* path, const char* second, int resource) {
    DeclareAll();
    int panel = LoadFrom(path, resource);
    if (panel == 0 && second) panel = LoadFrom(second, resource);
    char besideProgram[MAX_PATHNAME_LEN + 1];
    if (panel == 0 && GetFullPathFromProject(kPanelFile, besideProgram) == 0)
        panel = LoadFrom(besideProgram, resource);
    return panel;
}

int Orlix_UruchomDialog(const OrlixDialog& dialog, const std::function<void()>& prepare,
                        const std::function<int(int control)>& onCommit) {
    if (dialog.stateFile) RecallPanelState(dialog.panel, dialog.stateFile, dialog.stateIndex);
    InstallPopup(dialog.panel);
    if (prepare) prepare();
    int result = dialog.quitResult;
    int eventPanel = 0, control = 0;
    while (GetUserEvent(1, &eventPanel, &control) == EVENT_COMMIT) {
        if (eventPanel != dialog.panel) continue;
        int answer = onCommit(control);
        if (answer == ORLIX_DIALOG_OPEN) continue;
        result = answer;
        break;
    }
    RemovePopup(dialog.panel);
    if (dialog.stateFile) SavePanelState(dialog.panel, dialog.stateFile, dialog.stateIndex);
    DiscardPanel(dialog.panel);
    return result;
}
