// The instrument kinds of the Orlix product line, by type group.

#include "orlix/services/instrument_names.h"

const char* const Orlix_NazwyPrzyrzadow[ORLIX_INSTRUMENT_GROUPS] = {
    "Przepływomierz masowy gazu, model PMG-110",                         // 1
    "Przepływomierz masowy gazu z zaworem regulacyjnym, model PMG-120R", // 2
    "Regulator przepływu gazu, model RPG-200",                           // 3
    "Przepływomierz cieczy termiczny, model PCT-310",                    // 4
    "Przepływomierz turbinowy z przelicznikiem, model PTP-330",          // 5
    "Przetwornik ciśnienia bezwzględnego, model PCB-410",                // 6
    "Przetwornik ciśnienia względnego, model PCW-420",                   // 7
    "Przetwornik różnicy ciśnień, model PRC-430",                        // 8
    "Regulator ciśnienia gazu, model RCG-450",                           // 9
    "Miernik temperatury z czujnikiem Pt100, model MT-510",              // 10
    "Miernik temperatury i wilgotności powietrza, model MTW-520",        // 11
    "Termometr wielokanałowy z termoparami, model TW-540",               // 12
    "Analizator tlenu z czujnikiem cyrkonowym, model ATC-610",           // 13
    "Analizator dwutlenku węgla NDIR, model ADW-620",                    // 14
    "Detektor gazów palnych, model DGP-630",                             // 15
    "Detektor tlenku węgla, model DTW-640",                              // 16
    "Analizator wielogazowy spalin, model AWS-650",                      // 17
    "Pompa ssąca do poboru próbek gazu, model PSP-710",                  // 18
    "Pompa dozująca membranowa, model PDM-720",                          // 19
    "Aspirator do poboru próbek powietrza, model ASP-730",               // 20
    "Pyłomierz optyczny, model PO-810",                                  // 21
    "Licznik cząstek w powietrzu, model LCP-820",                        // 22
    "Zestaw do poboru pyłu na filtr, model ZPF-830",                     // 23
    "Moduł wejść analogowych 8-kanałowy, model MWA-910",                 // 24
    "Moduł wyjść analogowych 4-kanałowy, model MYA-920",                 // 25
    "Moduł wejść i wyjść dwustanowych, model MWD-930",                   // 26
    "Moduł przekaźników 8-kanałowy, model MPK-940",                      // 27
    "Rejestrator danych pomiarowych, model RDP-1010",                    // 28
    "Rejestrator danych z wyświetlaczem graficznym, model RDG-1020",     // 29
    "Koncentrator sieci Orlix RS-485, model KSO-1110",                   // 30
    "Konwerter RS-232 na dwuprzewodową sieć Orlix, model KRO-1120",      // 31
    "Przelicznik przepływu gazu, model PPG-1210",                        // 32
    "Przelicznik energii cieplnej, model PEC-1220",                      // 33
    "Wyświetlacz zdalny wartości mierzonych, model WZ-1310",             // 34
    "Panel operatorski z klawiaturą, model POK-1320",                    // 35
    "Sterownik procesu kalibracji, model SPK-1410",                      // 36
    "Kalibrator przepływu gazu tłokowy, model KPT-1420",                 // 37
    "Kalibrator ciśnienia, model KC-1430",                               // 38
    "Mieszalnik gazów wzorcowych, model MGW-1510",                       // 39
    "Rozcieńczalnik gazów, model RG-1520",                               // 40
    "Zawór proporcjonalny sterowany, model ZPS-1610",                    // 41
    "Zespół zaworów odcinających, model ZZO-1620",                       // 42
    "Miernik poziomu cieczy ultradźwiękowy, model MPU-1710",             // 43
    "Miernik poziomu cieczy hydrostatyczny, model MPH-1720",             // 44
    "Wagowy dozownik materiałów sypkich, model WDS-1810",                // 45
    "Przetwornik siły tensometryczny, model PST-1820",                   // 46
    "Miernik prędkości przepływu powietrza, model MPP-1910",             // 47
    "Sonda spiętrzająca z przetwornikiem, model SSP-1920",               // 48
    "Stacja meteorologiczna kompaktowa, model SMK-2010",                 // 49
    "Miernik promieniowania słonecznego, model MPS-2020",                // 50
    "Analizator przewodności cieczy, model APC-2110",                    // 51
    "Miernik pH i potencjału redoks, model MPR-2120",                    // 52
    "Modem telefoniczny sieci Orlix, model MTO-2210",                    // 53
    "Modem radiowy sieci Orlix, model MRO-2220",                         // 54
    "Serwer przekazujący sieci Orlix TCP, model SPT-2310",               // 55
    "Zasilacz buforowy z kontrolą akumulatora, model ZBA-2410",          // 56
    "Przyrząd serwisowy do sieci Orlix, model PSO-2510",                 // 57
};
