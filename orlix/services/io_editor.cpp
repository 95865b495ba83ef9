// The I/O editor (Edytor WeWy): reads up to ten cells from one start address and writes up
// to ten to another, with the dialog's last values kept in "Orlix_01.Gkp".

#include "orlix/link/config.h"
#include "orlix/services/dialogs.h"
#include "orlix/services/io.h"

#include "platform/userint.h"

#include <initializer_list>

namespace {

const char kStateFile[] = "Orlix_01.Gkp";

void SetPair(int panel, int k, bool writeSide, int value) {
    SetCtrlVal(panel, Orlix_PoleBajtuWeWy(k, writeSide, false), value);
    SetCtrlVal(panel, Orlix_PoleBajtuWeWy(k, writeSide, true), value);
}

// Byte 1 is never dimmed, bytes 2..9 when the count is below them, byte 10 unless the
// count is 10.
void DimSide(int panel, bool writeSide, int count) {
    for (int k = 1; k <= IO_BYTES; ++k) {
        int dimmed = k == 1 ? 0 : (k < IO_BYTES ? count < k : count != IO_BYTES);
        SetCtrlAttribute(panel, Orlix_PoleBajtuWeWy(k, writeSide, false), ATTR_DIMMED, dimmed);
        SetCtrlAttribute(panel, Orlix_PoleBajtuWeWy(k, writeSide, true), ATTR_DIMMED, dimmed);
    }
}

void ReadCells(int panel, unsigned char address) {
    unsigned char cells[255] = {};
    int count = CtrlValue<int>(panel, IO_RD_COUNT);
    int result = Orlix_PodWeWy(address, CtrlValue<int>(panel, IO_RD_START_DEC), count, cells);
    SetCtrlVal(panel, IO_RESULT, result);
    if (result != 0) return;
    for (int k = 1; k <= count && k <= IO_BYTES; ++k)
        SetPair(panel, k, false, cells[k - 1]);
}

void WriteCells(int panel, unsigned char address) {
    unsigned char data[IO_BYTES] = {};
    int count = CtrlValue<int>(panel, IO_WR_COUNT);
    for (int k = 1; k <= count && k <= IO_BYTES; ++k)
        data[k - 1] = CtrlValue<unsigned char>(panel, Orlix_PoleBajtuWeWy(k, true, false));
    SetCtrlVal(panel, IO_RESULT,
               Orlix_ZapWeWy(address, CtrlValue<int>(panel, IO_WR_START_DEC), count, data));
}

void CopyValue(int panel, int from, int to) {
    SetCtrlVal(panel, to, CtrlValue<int>(panel, from));
}

// A write-byte field: its value goes into the other field of its pair.
bool CopyWriteByte(int panel, int control) {
    for (int k = 1; k <= IO_BYTES; ++k)
        for (bool hex : {false, true}) {
            if (control != Orlix_PoleBajtuWeWy(k, true, hex)) continue;
            int value = CtrlValue<unsigned char>(panel, control);
            SetCtrlVal(panel, Orlix_PoleBajtuWeWy(k, true, !hex), value);
            return true;
        }
    return false;
}

void HandleEvent(int panel, int control, unsigned char address) {
    switch (control) {
    case IO_READ:
        return ReadCells(panel, address);
    case IO_WRITE:
        return WriteCells(panel, address);
    case IO_RD_START_DEC:
        return CopyValue(panel, control, IO_RD_START_HEX);
    case IO_RD_START_HEX:
        return CopyValue(panel, control, IO_RD_START_DEC);
    case IO_WR_START_DEC:
        return CopyValue(panel, control, IO_WR_START_HEX);
    case IO_WR_START_HEX:
        return CopyValue(panel, control, IO_WR_START_DEC);
    case IO_RD_COUNT:
    case IO_WR_COUNT:
        return ObsEkrEdyt_UaktualnijAktywnoscPolOdczytowych(panel);
    default:
        CopyWriteByte(panel, control);
    }
}

// A commit on the editor: 0 for its close button, else the dialog stays open.
int OnCommit(int panel, int control, unsigned char address) {
    if (control == IO_CLOSE) return 0;
    HandleEvent(panel, control, address);
    return ORLIX_DIALOG_OPEN;
}

} // namespace

void ObsEkrEdyt_UaktualnijAktywnoscPolOdczytowych(int panel) {
    DimSide(panel, false, CtrlValue<int>(panel, IO_RD_COUNT));
    DimSide(panel, true, CtrlValue<int>(panel, IO_WR_COUNT));
}

int Orlix_EdytorWeWy(unsigned char address) {
    if (NrZlaczaRS < 1 || NrZlaczaRS > 100) return 1;
    int panel = Orlix_ZaladujPanel("OrlixG.Uir", "\\Orlix\\SoftWare\\LWCVI\\OrlixG.Uir",
                                   ORLIX_PANEL_IO_EDITOR);
    if (panel == 0) return 0; // nothing to show
    return Orlix_UruchomDialog(
        {panel, kStateFile, 0, 0}, [panel] { ObsEkrEdyt_UaktualnijAktywnoscPolOdczytowych(panel); },
        [panel, address](int control) { return OnCommit(panel, control, address); });
}
