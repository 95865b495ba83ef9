#pragma once
// Link settings, read from the link configuration file "C:\Orlix.Kfg".
//
//   #TypLacza PolaczenieBezposrednieRS     <- "#" in column 1, key, blanks, value
//   #NrZlaczaRS 3
//
// Keys ignore letter case; a bad or out-of-range value leaves the setting as it was;
// the last valid line of a key wins.

extern char NazwaZbioruZGrafika[261]; // the library's panel file
extern unsigned char TypLacza;        // link type, ORLIX_LINK_*
extern int NrZlaczaRS;                // serial port number, 1..100
extern unsigned char NrIdProg;        // the program's own Orlix address
extern double CzasOczekiwaniaRS;      // serial time-out, s, 0.05..5.0
extern int NrPortuTCP;                // relay server port
extern char NazwaServeraOrlixTCP[99]; // relay server host
extern double TCPIP_TimeOut;          // TCP read/write time-out, ms, >= 5
extern int CzyPytacOPolaczenie;       // 1: ask for the link type at start-up

enum { ORLIX_LINK_SERIAL = 0, ORLIX_LINK_MODEM = 1, ORLIX_LINK_TCP = 2 };

#define ORLIX_CONFIG_FILE "C:\\Orlix.Kfg"

// Odczytaj zbior konfig: read the configuration file. Sets every default first.
// 0 when the file was read, -1 when it cannot be opened.
int Orlix_OdczytajZbiorKonfig(void);
// Odczytaj konfiguracje Orlix: read the file and, if so configured, ask for the link type.
void Orlix_OdczytajKonfiguracjeOrlix(void);
