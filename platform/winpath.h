#pragma once
// How the Windows machine maps onto this host.
// - The prefix directory stands for the machine: $ORLIX_PREFIX, or
//   ${XDG_DATA_HOME:-$HOME/.local/share}/orlix when unset.
// - Drive X: is <prefix>/x/; a path that starts with "\" is on drive C.
//   "\" is a separator; names match existing files without regard to letter case.
// - A path that starts with "/" is a host path; "\" still separates in it.
// - COM<N> is $ORLIX_COM<N>, else <prefix>/com<N> if it exists, else /dev/ttyS<N-1>.
// On Windows there is nothing to map: a path is used as given, the prefix is "C:\", and
// COM<N> is $ORLIX_COM<N>, else \\.\COM<N> (sys/win/winpath_win.cpp).
// Each returns 0, or -1 when the result does not fit into size bytes.
int GetPrefixDir(char* hostPath, int size);
int MapWindowsPath(const char* path, char* hostPath, int size);
int MapComPort(int port, char* device, int size);
