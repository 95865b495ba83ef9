#pragma once
// Files that grow by whole lines only (logs), written so that a crash or a power cut loses at
// most the last line and never damages the lines before it: every line leaves in one write()
// on a descriptor opened for appending, and a line cut short is cut off again. The owner syncs
// the data to the disk once per batch of lines, not per line. Paths go through the Windows
// path mapping (winpath.h).

// Opens the file for appending, creating it when missing (its directory must exist) and never
// through a link. A last line without its line end (a write that a crash cut short) is cut
// off first. Returns a handle >= 0, with the file's size after the cut in *size, or -1.
int OpenAppendFile(const char* path, long* size);
// Appends count bytes in one write. 0, or -1: then nothing of them stays in the file.
int AppendToFile(int handle, const char* data, int count);
// What was appended reaches the disk (its data; the size with it). 0 or -1.
int SyncAppendFile(int handle);
int CloseAppendFile(int handle); // 0 or -1
