#pragma once
// Where a program of the maker keeps its files: beside the program (panel file, icon)
// and in the data directory shared by all the maker's programs.

#define VEXA_DATA_DIR_NT6 "C:\\ProgramData\\MERIDAX SoftWare Data"
#define VEXA_DATA_DIR_NT5 "C:\\Documents and Settings\\MERIDAX SoftWare Data"

extern char ProjectDir[261];
extern char ProgramFilePath[261];
extern char IconFilePath[261];
extern char PanelFilePath[261];
extern char DataDir[261];
extern char ConfigFilePath[261];
extern char SerialAssociatesFilePath[261];
// The program file as invoked (the first command-line argument); set by the program.
extern char ProgramName[258];

// Zbierz info o systemie: gather information about the system. 0, 10 when the
// program's directory is unknown, 11 when the panel file is missing (message shown).
int Vexa_ZbierzInfoOSystemie(const char* name);
// Tests for a directory and, with create non-zero, creates it (one level). Always 0.
int Vexa_CheckIfDirectoryExist(const char* path, int create);
