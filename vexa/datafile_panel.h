#pragma once
// The data-file readers with the library's progress panel: while they read they show a
// popup of "Vexa_G.Uir" (current directory, then "P:\Vexa\LWCVI\", then the program's
// directory) whose cancel button stops them. The parsing is vexa/datafile.h.
#include "vexa/datafile.h"

#define VEXA_PANEL_FILE_NAME "Vexa_G.Uir"
// Controls of "Vexa_G.Uir": panel 1, reading progress; panel 2, comment viewer.
enum { VEXA_PANEL_PROGRESS = 1, VEXA_PANEL_COMMENT = 2 };
enum { VEXA_PROGRESS_PERCENT = 1, VEXA_PROGRESS_ROWS, VEXA_PROGRESS_CANCEL };
enum { VEXA_COMMENT_STARTMARK = 1, VEXA_COMMENT_ENDMARK, VEXA_COMMENT_TEXT, VEXA_COMMENT_CANCEL };
// Binds the ids above to the widgets of "Vexa_G.Uir" (the readers do it before loading).
void Vexa_DeclarePanelControls(void);

// Odczyt zbior danych typ 1: read a type-1 data file into columnArrays (see
// Vexa_TableRequest). Returns 1 when the arguments are refused (nothing shown, rowsRead
// left alone), else 0 with rowsRead set.
int Vexa_OdczytZbiorDanychTyp1(const char* path, const char* ending, int rowLimit, int columns,
                               double* const columnArrays[], int* rowsRead);
// The same, only from a file of the named program: 0 when a header with the requested
// number of columns was found in such a file, 2 otherwise, 1 for refused arguments.
int Vexa_OdczytZbiorDanychTyp1Prog(const char* path, const char* ending, int rowLimit, int columns,
                                   double* const columnArrays[], int* rowsRead,
                                   const char* programCode);
// Odczyt koment ze zbioru: read the comment of a file into the viewer and, when panel
// and textBox are both other than -1, into that text box of the caller. 1 for refused
// arguments, else 0.
int Vexa_OdczytKomentZeZbioru(const char* path, const char* ending, int panel, int textBox);

// Nominalna ch-ka czujnika: the nominal characteristic last read; rows says how many
// rows of the two columns are valid.
struct Vexa_NominalnaChka {
    int rows;
    double column1[VEXA_NOMINAL_ROWS];
    double column2[VEXA_NOMINAL_ROWS];
};
extern Vexa_NominalnaChka Vexa_NominalChkaCzuj;

// Odczyt nominal ch-ke czuj ze zbioru: read the nominal characteristic of sensor type
// 1 to 3 into Vexa_NominalChkaCzuj (the result of Vexa_OdczytZbiorDanychTyp1Prog);
// type 0, which has no file, and any other number give 1.
int Vexa_OdczytNominalChkeCzujZeZbioru(int sensorType);
