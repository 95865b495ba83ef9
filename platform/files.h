#pragma once
// Files and directories. Every path may be a Windows path ("C:\Orlix.Kfg",
// "P:\Vexa\LWCVI\", "\Orlix\x.Uir") or a host path; Windows paths are mapped into the
// prefix by MapWindowsPath (winpath.h) when the file is opened.
//
// Only regular files are opened: a pipe, a device or a directory in a file's place is
// refused at once, never waited on. Files are created 0644, directories 0755, whatever the
// umask lets through beyond that.
#include <string>

enum { MAX_PATHNAME_LEN = 260 };
enum { VAL_READ_WRITE = 0, VAL_READ_ONLY = 1, VAL_WRITE_ONLY = 2 };
enum { VAL_TRUNCATE = 0, VAL_APPEND = 1, VAL_OPEN_AS_IS = 2 };
enum { VAL_BINARY = 0, VAL_ASCII = 1 };
enum { VAL_ABS = 0, VAL_CURRENT = 1, VAL_END = 2 };

// Returns a handle >= 0, or -1. A file opened for writing is created when missing
// (its directory must exist); a link in its place is not followed: the open fails.
int CVI_OpenFile(const char* path, int mode, int action, int type);
// Closes the file; a file that was written is flushed to the disk first. 0 or -1.
int CVI_CloseFile(int handle);
// Reads one line (LF or CR LF ending, not stored) into buffer, at most maxChars
// characters; the rest of a longer line is skipped. The buffer is NUL-terminated
// (it needs maxChars + 1 bytes). Returns the characters stored, -2 at end of file,
// -1 on error.
int ReadLine(int handle, char* buffer, int maxChars);
int WriteFile(int handle, const char* buffer, int count); // count written, or -1
int WriteLine(int handle, const char* buffer, int count); // count + line end, or -1
long SetFilePtr(int handle, long offset, int origin);     // new position, or -1

// 1 when the file exists (size set), 0 when it does not.
int GetFileInfo(const char* path, long* size);
int FileExists(const char* path, long* size); // same as GetFileInfo
int DeleteFile(const char* path);             // 0 or -1
// Moves `from` over `to`, replacing it in one step. 0 or -1.
int RenameFile(const char* from, const char* to);
// Replaces the file at path with count bytes of data in one step, so that a crash leaves
// the old content or the new, never a mix, an empty file or the content of another file.
// The bytes go to a temporary file beside it, created with a unique name, exclusively and
// never through a link, flushed to the disk and renamed over path; then the directory is
// flushed. Temporary files left by writers that died are removed (never through a link).
// A link at path is replaced, not followed. 0, or -1 (path then keeps its old content).
int ReplaceFileContents(const char* path, const char* data, int count);
// The whole content of the regular file at path, if it holds at most maxBytes. 0, or -1.
int ReadFileContents(const char* path, std::string* content, long maxBytes);
// Splits a path at its last "\" or "/": drive ("C:" or ""), directory (with its
// trailing separator) and file name. Any output may be nullptr.
int SplitPath(const char* path, char* drive, char* directory, char* fileName);
int GetDir(char* directory);        // current directory (MAX_PATHNAME_LEN room)
int SetDir(const char* directory);  // 0, or -1 when it is no directory
int MakeDir(const char* directory); // one level; 0, or -1
// Directory of the running program (host path, no trailing separator). 0 or -1.
int GetProjectDir(char* directory);
// Full host path of fileName inside the program's directory, or, when it is not there, in
// <program dir>/../share/ktr218user (the installed layout); 0 when it exists, else -1.
int GetFullPathFromProject(const char* fileName, char* fullPath);
