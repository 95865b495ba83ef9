#pragma once
// Dialing state and the modem's answer to a dial command (no windows here; the dialing
// progress panel and the dialogs are in modem_dialogs.h).
//
// Answer, modem -> PC, after "ATDT"/"ATDP" NUMBER CR (and its echo when echo is on):
//   CR LF "CONNECT 33600" CR LF     connected, at the speed given (or "CONNECT" alone)
//   CR LF "BUSY" CR LF              also "NO CARRIER", "NO DIAL TONE"

// Wybieranie reczne: manual dialing (the user dials on the telephone set).
extern unsigned char Orlix_Modem_WybieranieReczne;
// Tryb wybierania: 0 tone ("ATDT"), 1 pulse ("ATDP").
extern unsigned char Orlix_Modem_TrybWybierania;
// Predkosc polaczenia: bit/s of the last "CONNECT" that gave a speed (0 before any).
extern int Orlix_Modem_PredkoscPolaczenia;

enum { ORLIX_DIAL_TONE = 0, ORLIX_DIAL_PULSE = 1 };
enum { ORLIX_DIAL_TEXT_MAX = 128 }; // room for a popup text of an answer

// Ocen odpowiedz: judge the modem's answer to a dial command (its leading CRs and LFs
// are skipped; letter case ignored). Returns 0 (connected, or an answer outside the
// table) or 3; *title is the popup's title, nullptr when no popup is due, and text
// (ORLIX_DIAL_TEXT_MAX bytes) its text. "CONNECT" takes its speed into
// Orlix_Modem_PredkoscPolaczenia when it gives one.
int Orlix_Modem_OcenOdpowiedz(const char* answer, const char** title, char* text);

// Wybierz numer: dial (dialMode ORLIX_DIAL_TONE or ORLIX_DIAL_PULSE) and wait for the
// modem's answer, which is reported through the notice hook (a popup in a program with
// windows). progressPanel: a loaded dialing progress panel, or 0 for none. 0 connected (or
// an answer outside the table), 1 bad port, 2 transport error, 3 no answer or a failure,
// 4 cancelled on the progress panel.
int Orlix_WybierzNumer(int port, const char* number, unsigned char dialMode, int progressPanel);

// What a dial shows on the dialing progress panel, and the window's events while it waits:
// the dialogs' part (modem_dialogs.h), set when a modem panel is loaded. Without it a dial
// shows nothing and waits on the port alone, as a program without windows does.
struct OrlixDialProgress {
    void (*status)(int panel, const char* text);
    void (*prepare)(int panel, int wait); // the elapsed-time indicator runs from 0 to wait
    void (*timer)(int panel, int enabled);
    void (*events)(void);         // the window's events
    bool (*cancelled)(int panel); // the window's events; true on the panel's Cancel
};
// Ustaw postep wybierania: set (or, with nullptr, clear) the dialing panel's part.
void Orlix_UstawPostepWybierania(const OrlixDialProgress* progress);
