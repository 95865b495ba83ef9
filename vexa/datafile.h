#pragma once
// The maker's type-1 data files: tables of real numbers with keyword lines and an
// optional comment. A minimal file:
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
//
// This is the parser alone: it shows nothing, tells its progress through callbacks and
// stops when a callback asks it to. The readers with the library's progress panel are
// in vexa/datafile_panel.h.

enum { VEXA_MAX_COLUMNS = 100, VEXA_NOMINAL_ROWS = 1000, VEXA_SENSOR_TYPES = 4 };

// What the parser tells its caller while it reads. Any member may be nullptr.
struct Vexa_ReadCallbacks {
    void* context;
    // After every line read: true cancels the reading after this line.
    bool (*cancelled)(void* context);
    // A table row was stored: the rows stored so far and the percentage of the table.
    void (*rowStored)(void* context, int rows, double percent);
    // The comment: its start line, each of its lines, its end line.
    void (*commentStart)(void* context);
    void (*commentLine)(void* context, const char* text);
    void (*commentEnd)(void* context);
};

// A table to read: value c of the r-th accepted data line goes to arrays[c][r] (each
// array has room for rowLimit values); values a line does not supply are NaN, and a
// line holding 4294967296 in a requested column is skipped.
struct Vexa_TableRequest {
    const char* path;
    int rowLimit;
    int columns;
    double* const* arrays;
    const char* programCode; // nullptr: a file of any program
};

// The checks that refuse a reader's arguments: an empty path, a missing or empty file,
// a file name that does not end with `ending` (letter case ignored); for tables also
// columns outside 1..100 and missing arrays.
bool Vexa_DataFileArgumentsOk(const char* path, const char* ending);
bool Vexa_TableArgumentsOk(const char* path, const char* ending, int columns,
                           double* const columnArrays[], const int* rowsRead);

// Reads the table: first a pass that checks the file is of type 1 (and of the named
// program, whose line must come before any header), then the rows after the first
// header with the requested number of columns. *rowsRead counts the rows stored, also
// after a cancel. Returns 1 when such a header was found in an accepted file, 0 when
// not, -1 when the file cannot be opened (reported as a notice).
int Vexa_ParseTable(const Vexa_TableRequest& request, const Vexa_ReadCallbacks& callbacks,
                    int* rowsRead);
// Reads the first comment of the file. 0, or -1 when the file cannot be opened
// (reported as a notice).
int Vexa_ParseComment(const char* path, const Vexa_ReadCallbacks& callbacks);

// Typy czujnikow: the sensor types and their nominal characteristic files.
struct Vexa_TypCzujnika {
    int code;
    char description[128];
    char path[262];
    char programCode[130];
};
extern const Vexa_TypCzujnika Vexa_TypyCzujnikow[VEXA_SENSOR_TYPES];
