#pragma once
// Serial-number associations: a short and a full comment per instrument serial number,
// read from "serial number associates.txt":
//   #ab12cd34 "Hall A" "Pump at the east wall, hall A"

enum { VEXA_MAX_ASSOCIATIONS = 63 };

int Vexa_ReadSerialAssociatesFile(void);               // 0, or 2 when the file is unreadable
int Vexa_FindIndexForSerialNumber(const char* serial); // index, or -1
int Vexa_AddSerialNumberAssociation(const char* serial, const char* shortComment,
                                    const char* fullComment); // 0, or -1 when full
int Vexa_GetFullCommentFromIndex(int index, char* text);      // text holds >= 257 chars
int Vexa_GetShortCommentFromIndex(int index, char* text);     // text holds >= 33 chars
// Number of entries in the table.
int Vexa_GetSerialAssociationCount(void);
