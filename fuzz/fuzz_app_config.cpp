// The application configuration file KTR218user.kfg: the input is the file; the interval
// must end from 0.2 to 50 and the time source 0 or 1.
#include "app/app.h"
#include "fuzz/fuzz_support.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = WriteScratchFile("KTR218user.kfg", data, size);
    TimeSource = 0;
    if (OdczytanieZbioruKonfiguracyjnego(path.c_str()) != 0) std::abort(); // the file is there
    if (!(PollingInterval >= 0.2 && PollingInterval <= 50.0) ||
        (TimeSource != 0 && TimeSource != 1))
        std::abort();
    return 0;
}
