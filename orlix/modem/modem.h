#pragma once
// A Hayes telephone modem on the serial port of the Orlix link, in command mode: one AT
// command per function, its reply checked for "OK".
//
// Command, PC -> modem:   "AT" text, then CR (0x0D); the escape is the escape character
//                         three times, without CR.
// Reply, modem -> PC:     with echo (E1) the command as received first, then in verbose
//                         form (V1) CR LF text CR LF per line, the result word last:
//                         "ATS7?" CR  CR LF "045" CR LF  CR LF "OK" CR LF
//                         in numeric form (V0) the result is digits and CR alone.
//
// Every function takes the COM port of the link (1..4) first and returns an OrlixResult
// (orlix/link/result.h): 0 success, 1 bad argument (nothing sent), 2 a time-out setting, a
// flush or the write failed, 3 no reply or a reply without "OK", 4 cancelled (dialing).
// Byte arguments count as signed 8-bit values: 128..255 are out of every range.
#include "orlix/link/result.h"

// Module state, shared by the AT functions, the dialogs and dialing.
// T: the time-out of an AT exchange in seconds (10 T for the four slow functions).
extern double Orlix_Modem_CzasOczekiwania;
// 1 when the modem echoes a command before its reply (set once "ATE1" got any answer).
extern unsigned char Orlix_Modem_JestEcho;
// Znak konca: the modem's escape character (register S2), sent three times to leave data mode.
extern unsigned char Orlix_Modem_ZnakKonca;

enum {
    ORLIX_MODEM_TEXT_MAX = 50, // product text, stored number: at most 50 characters + NUL
    ORLIX_MODEM_SPEEDS = 39,   // speed indexes 0..38 of &N and &U
};
// The S10 time (register value 255) that switches the carrier-loss check off.
constexpr double ORLIX_MODEM_DISTURB_OFF = 25.5;

// Identyfikuj modem: "ATE1" (the echo flag becomes 1 on any answer), then the product text.
int Orlix_IdentyfikujModem(int port, char* productText);
// Pod product type: "ATI3"; the first reply line (at most 50 characters) into productText.
int Orlix_Modem_PodProductType(int port, char* productText);
// Local echo: echo of commands, "ATE1" / "ATE0".
int Orlix_Modem_LocalEcho(int port, unsigned char on);
// Local echo danych: local echo of data in data mode, "ATF0" (on) / "ATF1" (off).
int Orlix_Modem_LocalEchoDanych(int port, unsigned char on);
// Zap ustawienia stale dla Orlix: the reply form the library parses, "ATQ0", "ATV1", "ATX4".
int Orlix_Modem_ZapUstawieniaStaleDlaOrlix(int port);
// Zap konfiguracje startowa: the profile loaded at power-up, "ATY0".."ATY4" (10 T).
int Orlix_Modem_ZapKonfiguracjeStartowa(int port, unsigned char profile);
// Zap tryb ust predkosci RS: how the serial-side speed is set, "AT&B0".."AT&B2".
int Orlix_Modem_ZapTrybUstPredkosciRS(int port, unsigned char mode);
// Min / max pred na laczu telefon: the lowest / highest line speed, "AT&N" / "AT&U" and the
// code of speed index 0..38.
int Orlix_Modem_MinPredNaLaczuTelefon(int port, unsigned char speedIndex);
int Orlix_Modem_MaxPredNaLaczuTelefon(int port, unsigned char speedIndex);
// Pod / zap nr tel (z / do) pamieci: read / store the telephone number of slot 0..3,
// "AT&Zn?" / "AT&Zn=NUMBER" (10 T). number holds at least 51 bytes; a stored number has at
// most 50 characters.
int Orlix_Modem_PodNrTelZPamieci(int port, unsigned char slot, char* number);
int Orlix_Modem_ZapNrTelDoPamieci(int port, unsigned char slot, const char* number);
// S registers, read ("ATSn?") and written ("ATSn=ddd", three digits):
// S0 odbierz polaczenie po sygnalach: rings before answering, 0..250.
int Orlix_Modem_PodOdbierzPolaczeniePoSygnalach(int port, int* rings);
int Orlix_Modem_ZapOdbierzPolaczeniePoSygnalach(int port, int rings);
// S2 znak konca transmisji danych: the escape character, 0..127.
int Orlix_Modem_PodZnakKoncaTransmisjiDanych(int port, unsigned char* character);
int Orlix_Modem_ZapZnakKoncaTransmisjiDanych(int port, unsigned char character);
// S7 czas oczekiwania na polaczenie: seconds to wait for the carrier, 0..250.
int Orlix_Modem_PodCzasOczekiwaniaNaPolaczenie(int port, int* seconds);
int Orlix_Modem_ZapCzasOczekiwaniaNaPolaczenie(int port, int seconds);
// S8 czas trwania pauzy: length of the dial pause, 0..250.
int Orlix_Modem_PodCzasTrwaniaPauzy(int port, int* pause);
int Orlix_Modem_ZapCzasTrwaniaPauzy(int port, int pause);
// S10 max czas zaklocen na laczu: seconds a carrier loss is tolerated (register in tenths):
// 0..25.0, or exactly 25.5 to switch the check off.
int Orlix_Modem_PodMaxCzasZaklocenNaLaczu(int port, double* seconds);
int Orlix_Modem_ZapMaxCzasZaklocenNaLaczu(int port, double seconds);
// S12 czas ochronny: the escape's guard time, the silence the modem needs before and after the
// escape sequence, in seconds (register in fiftieths of a second; 1 s in most modems).
int Orlix_Modem_PodCzasOchronny(int port, double* seconds);
// Resetuj modem: "ATZ0".."ATZ5".
int Orlix_ResetujModem(int port, unsigned char profile);
// Zap ust do konf uzytkownika: save the settings as user profile 0 or 1, "AT&W0"/"AT&W1" (10 T).
int Orlix_Modem_ZapUstDoKonfUzytkownika(int port, unsigned char profile);
// Testuj: test 0..7, "AT&T0", "AT&T1", "AT&T3" .. "AT&T8" (there is no test 2).
int Orlix_Modem_Testuj(int port, unsigned char test);
// Podnies / odloz sluchawke: off hook "ATH1" / on hook "ATH0".
int Orlix_Modem_PodniesSluchawke(int port);
int Orlix_Modem_OdluzSluchawke(int port);
// Zablokuj spr sygnalu na laczu: dial without waiting for a dial tone, "ATX1".
int Orlix_Modem_ZablokujSprSygnaluNaLaczu(int port);
// Zakoncz tryb transmisji danych: the escape sequence from data mode back to command mode
// (10 T for the modem's "OK").
int Orlix_Modem_ZakonczTrybTransmisjiDanych(int port);

// Rozlacz modem: escape to command mode, hang up ("ATH0") and restore the fixed settings,
// with T 0.2 s meanwhile and 0.5 s afterwards. 1 for a bad port, else the result of
// restoring the fixed settings.
int Orlix_RozlaczModem(int port);

// Kod predkosci: the code that "AT&N" / "AT&U" carry for speed index 0..38 (-1 outside).
int Orlix_Modem_KodPredkosci(int speedIndex);
