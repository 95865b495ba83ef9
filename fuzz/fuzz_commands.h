#pragma once
// The commands the link fuzz targets run, picked by the input's first byte (low 3 bits):
// each reads a different reply field (hex4, text188, text8, text17, 16 hex digits, hex8,
// hex2). Replies come from address 40 (0 for the address query) with the tag 0x14.
#include "coordinator/ktr218.h"
#include "orlix/link/frame.h"
#include "orlix/services/identify.h"
#include "orlix/services/params.h"

#include <cstdint>

inline int FuzzFixedTag(void) {
    return 0x14;
}

inline void FuzzRunCommand(int which) {
    constexpr unsigned char kAddress = 40;
    char text[200];
    int number = 0;
    double value = 0;
    uint64_t llong = 0;
    unsigned char address = 0;
    Orlix_UstawZrodloZnacznikow(FuzzFixedTag);
    switch (which & 0x07) {
    case 0:
        Orlix_PrzedstawSie(kAddress, &number);
        break;
    case 1:
        KTR218_GetSizeOfFIFO(kAddress, &number);
        break;
    case 2:
        KTR218_GetRecord(kAddress, text);
        break;
    case 3:
        Orlix_PodNumerSeryjny(kAddress, text);
        break;
    case 4:
        Orlix_PodCzasDate(kAddress, text);
        break;
    case 5:
        KTR218_RdLLong(kAddress, 'A', &llong);
        break;
    case 6:
        Orlix_PodWartPodstawowa(kAddress, &value);
        break;
    default:
        Orlix_PodNrId(&address);
        break;
    }
}
