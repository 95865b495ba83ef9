#pragma once
// The byte operations of one kind of link. The link runs on one table from its open to its
// close and never branches on the link type itself. Each operation sets Orlix_BladLacza as
// the link's own operations of the same name (transport.h) promise.

struct OrlixLinkBackend {
    int (*open)(void);
    int (*close)(void);
    int (*setTime)(double seconds);
    int (*flushOutQ)(void);
    int (*flushInQ)(void);
    int (*write)(const char* buffer, int count);
    int (*writeByte)(int byte);
    int (*read)(char* buffer, int count); // buffer holds count + 1 bytes
    int (*readByte)(void);
    int (*readTerm)(char* buffer, int count, int terminator);
    int (*inQLen)(void);
    int (*outQLen)(void);
    // Bytes travel as they are written (a serial line): 0x00 and 0x01 are no control
    // bytes, so a whole command may go in one write.
    bool serialLine;
};

// Otworz lacze testowe: open the link on a backend of the caller's (a scripted line in a
// test) with the settings taken as Orlix_IniZlacze takes them. The backend's open result;
// 1 for no backend.
int Orlix_OtworzLaczeTestowe(const OrlixLinkBackend* backend);
