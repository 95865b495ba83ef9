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
