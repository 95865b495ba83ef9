#pragma once
// Readers of the maker's type-1 data files: tables of real numbers with keyword lines
// and an optional comment. A minimal file:
//   #TYP 1
//   #KodProgramu Ch-ka_Pt100
//   #STARTKOMEN
//   free text, one line of comment per line
//   #ENDKOMEN
//   #DANE 2x3          (columns, one separator character, rows)
//   #-50.0 80.31       (one row: numbers separated by a blank or a comma)
//   #0.0 100.0
//   #100.0 138.5
// Lines that do not begin with "#" mean nothing outside the comment; keywords are
// compared without regard to letter case; each line is read up to 600 characters.
// While they read, the readers show a popup of "Vexa_G.Uir" (current directory, then
// "P:\Vexa\LWCVI\", then the program's directory) whose cancel button stops them.

enum { VEXA_MAX_COLUMNS = 100, VEXA_NOMINAL_ROWS = 1000, VEXA_SENSOR_TYPES = 4 };

// Controls of "Vexa_G.Uir": panel 1, reading progress; panel 2, comment viewer.
enum { VEXA_PANEL_PROGRESS = 1, VEXA_PANEL_COMMENT = 2 };
enum { VEXA_PROGRESS_PERCENT = 1, VEXA_PROGRESS_ROWS, VEXA_PROGRESS_CANCEL };
enum { VEXA_COMMENT_STARTMARK = 1, VEXA_COMMENT_ENDMARK, VEXA_COMMENT_TEXT, VEXA_COMMENT_CANCEL };

// Odczyt zbior danych typ 1: read a type-1 data file. Value c of the r-th accepted data
// line goes to columnArrays[c][r] (each array has room for rowLimit values); values a
// line does not supply are NaN, and a line holding 4294967296 in a requested column is
// skipped. Returns 1 when the arguments are refused (nothing shown, rowsRead left
// alone), else 0 with rowsRead set.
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

// Typy czujnikow: the sensor types and their nominal characteristic files.
struct Vexa_TypCzujnika {
    int code;
    char description[128];
    char path[262];
    char programCode[130];
};
extern const Vexa_TypCzujnika Vexa_TypyCzujnikow[VEXA_SENSOR_TYPES];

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
