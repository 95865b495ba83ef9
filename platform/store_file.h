#pragma once
// The file of an embedded database (the run store) in a folder of the caller's. The path may
// be a Windows path, mapped into the prefix (winpath.h), or a host path.

// The host path of the file in hostPath (size bytes). Unless readOnly, the missing folders on
// the way are created with mode 0755 and a missing file with mode 0644 (whatever the umask,
// never through a link), so that the database library only opens what is there. 0, or -1 when
// the path does not fit, a folder cannot be made or the file cannot be created (a read-only
// open of a missing file is -1 too).
int PrepareStoreFile(const char* path, int readOnly, char* hostPath, int size);
