// The link configuration file "C:\Orlix.Kfg": the input is the file, read from the
// scratch prefix; every setting must end within its accepted range.
#include "fuzz/fuzz_support.h"
#include "orlix/link/config.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteScratchFile("c/Orlix.Kfg", data, size);
    if (Orlix_OdczytajZbiorKonfig() != 0) std::abort(); // the file is there
    if (NrZlaczaRS < 1 || NrZlaczaRS > 100 || TypLacza > 2 || !(CzasOczekiwaniaRS >= 0.05) ||
        CzasOczekiwaniaRS > 5.0 || !(TCPIP_TimeOut >= 5) ||
        !std::memchr(NazwaServeraOrlixTCP, 0, sizeof NazwaServeraOrlixTCP) ||
        !std::memchr(NazwaZbioruZGrafika, 0, sizeof NazwaZbioruZGrafika))
        std::abort();
    return 0;
}
