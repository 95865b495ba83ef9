#pragma once
// The library's dialogs, panels of "OrlixG.Uir": address assignment (1), connector
// selection (2) and the I/O editor (3). Each runs modally and keeps nothing after it closes
// except the I/O editor's panel-state file "Orlix_01.Gkp".

#include <functional>

enum { ORLIX_PANEL_ADDRESS = 1, ORLIX_PANEL_CONNECTOR = 2, ORLIX_PANEL_IO_EDITOR = 3 };

// Controls of the address panel.
enum {
    ADDR_CURRENT = 1, // current address
    ADDR_NEW,         // new address: black after a good assignment, red after a failed one
    ADDR_READ,        // the address read
    ADDR_ASSIGN,
    ADDR_ASSIGN0, // assign through address 0
    ADDR_READ_BTN,
    ADDR_CLOSE,
};

// Controls of the connector panel: choice buttons and state texts of COM1..COM4.
enum {
    CONN_COM1 = 1, // CONN_COM1 + k - 1 for COMk
    CONN_STATE1 = 5,
    CONN_OK = 9,
    CONN_CANCEL,
};

// Controls of the I/O editor. Each start address and byte has a decimal and a hexadecimal
// field that always carry the same value.
enum {
    IO_CLOSE = 1,
    IO_READ,
    IO_WRITE,
    IO_RESULT,
    IO_RD_START_DEC,
    IO_RD_START_HEX,
    IO_RD_COUNT,
    IO_WR_START_DEC,
    IO_WR_START_HEX,
    IO_WR_COUNT,
};
enum { IO_BYTES = 10 };
// Field of byte k (1..10): the read side or the write side, decimal or hexadecimal.
int Orlix_PoleBajtuWeWy(int k, bool writeSide, bool hex);

// Wyb nr zl: choose the connector number. 0 when the user confirmed one (NrZlaczaRS then
// holds it), 4 when cancelled. A panel file that does not load ends the program (status 5).
unsigned char Orlix_WybNrZl(void);
// Nad nr id: assign an instrument address by hand. 0 when closed.
int Orlix_NadNrId(void);
// Edytor we wy: the I/O editor for the instrument at address. 1 when NrZlaczaRS is outside
// 1..100 (nothing shown), else 0 when closed.
int Orlix_EdytorWeWy(unsigned char address);
// Obs ekr edyt, uaktualnij aktywnosc pol odczytowych: dim the byte fields beyond each
// side's count.
void ObsEkrEdyt_UaktualnijAktywnoscPolOdczytowych(int panel);

// Zaladuj panel: a panel of "OrlixG.Uir" from path, else from second (when not null),
// else from beside the program (where the build installs it); its controls are declared
// first. 0 when none loads.
int Orlix_ZaladujPanel(const char* path, const char* second, int resource);

// A modal dialog on a loaded panel (> 0). Its last values are recalled from the panel-state
// file stateFile (when not null) under stateIndex, it is shown as a popup, prepare runs, and
// every commit on it goes to onCommit until that answers anything but ORLIX_DIALOG_OPEN;
// then its values are saved, the popup removed and the panel discarded.
enum { ORLIX_DIALOG_OPEN = -1 };
struct OrlixDialog {
    int panel;
    const char* stateFile;
    int stateIndex;
    int quitResult; // the result when the wait ends without an event: the program is quitting
};
// Uruchom dialog: run the dialog; onCommit's last answer, or quitResult.
int Orlix_UruchomDialog(const OrlixDialog& dialog, const std::function<void()>& prepare,
                        const std::function<int(int control)>& onCommit);
