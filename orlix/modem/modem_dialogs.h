#pragma once
// The modem's dialogs, panels of "OrlixG.Uir": modem configuration (4), modem connect (5)
// and dialing progress (6). Their last values are kept in the panel-state file
// "Orlix.Gkp": state 1 the configuration, state 2 the connect dialog.
#include "orlix/modem/dialing.h"
#include "orlix/modem/modem.h"

enum {
    ORLIX_PANEL_MODEM_CONFIG = 4,
    ORLIX_PANEL_MODEM_CONNECT = 5,
    ORLIX_PANEL_DIALING = 6,
};

// Controls of the modem configuration panel.
enum {
    MCFG_CLOSE = 1,
    MCFG_PRODUCT,       // product text, or "nie dostępny"
    MCFG_MAX_SPEED,     // speed index 0..38
    MCFG_MIN_SPEED,     // speed index 0..38
    MCFG_TEST_KIND,     // 0..7, for the test button
    MCFG_RESET_PROFILE, // 0..5, for the reset button
    MCFG_SERIAL_SPEED,  // 0..2
    MCFG_STARTUP,       // 0..4
    MCFG_DATA_ECHO,
    MCFG_CMD_ECHO,
    MCFG_RESET,
    MCFG_TEST,
    MCFG_SAVE1,
    MCFG_SAVE0,
    MCFG_NUMBERS, // 4 items, item value = slot 0..3
    MCFG_RINGS,   // S0
    MCFG_ESCAPE,  // S2, one character
    MCFG_DISTURB, // S10 in seconds
    MCFG_PAUSE,   // S8
    MCFG_WAIT,    // S7
    MCFG_DISTURB_CHECK,
};

// Controls of the modem connect panel.
enum { MCON_PRODUCT = 1, MCON_CANCEL, MCON_CONNECT, MCON_NUMBER, MCON_MANUAL, MCON_DIAL_MODE };

// Controls of the dialing progress panel.
enum { MDIAL_STATUS = 1, MDIAL_CANCEL, MDIAL_ELAPSED, MDIAL_TIMER };

// Konfiguracja modemu: the modem configuration dialog on the link's port 1..4. 1 for a bad
// port (nothing shown), else 0 when closed.
int Orlix_KonfiguracjaModemu(int port);

// Polacz modem: the connect dialog. 1 for a bad port, 4 when cancelled, else the result of
// the one dialing attempt it makes (Orlix_Polacz).
int Orlix_PolaczModem(int port);
// Polacz: one dialing attempt in the dialing progress panel, with the number of the connect
// dialog connectPanel (or the telephone set, for manual dialing).
int Orlix_Polacz(int port, int connectPanel);
// Wybierz numer: dial (dialMode ORLIX_DIAL_TONE or ORLIX_DIAL_PULSE) and wait for the
// modem's answer, which is reported through the notice hook (a popup in a program with
// windows). progressPanel: a loaded dialing progress panel, or 0 for none. 0 connected (or
// an answer outside the table), 1 bad port, 2 transport error, 3 no answer or a failure,
// 4 cancelled on the progress panel.
int Orlix_WybierzNumer(int port, const char* number, unsigned char dialMode, int progressPanel);
// Obs ekr wyb nr, czas: the dialing panel's timer; each tick counts a second.
int ObsEkrWybNr_Czas(int panel, int control, int event, void* callbackData, int eventData1,
                     int eventData2);

// Zaladuj panel modemu: a modem panel from "OrlixG.Uir", else "\Orlix\LWCVI\OrlixG.Uir",
// else beside the program; its controls declared and its callback registered first. 0 when
// none loads.
int Orlix_ZaladujPanelModemu(int resource);

// Pokaz product type: the modem's product text (or "nie dostępny" when it cannot be read)
// in the text control of a modem dialog, which is then no longer dimmed.
void Orlix_Modem_PokazProductType(int panel, int control, int port);
