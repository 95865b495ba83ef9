// The reply readers of the binary frame and the upgrade loader, on the in-process scripted
// serial line: the input is what the instrument answers. Byte 0 picks the command (low
// bits) and whether the line echoes (bit 7); the rest is put on the line once the command
// has been written.
#include "orlix/services/io.h"
#include "orlix/services/loader.h"
#include "orlix/services/password.h"
#include "orlix/services/subdevices.h"
#include "tests/support/scripted_line.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void RunBinaryCommand(int which) {
    constexpr unsigned char kAddress = 5;
    unsigned char cells[256] = {};
    unsigned char code = 0, first = 0, second = 0;
    int count = 0, third = 0, fourth = 0;
    char text[16] = {};
    switch (which & 0x07) {
    case 0:
        Orlix_NOP(kAddress);
        break;
    case 1:
        Orlix_PodajeHaslo(kAddress);
        break;
    case 2:
        Orlix_PodWeWy(kAddress, 0x100, 62, cells);
        break;
    case 3:
        Orlix_ZapWeWy(kAddress, 0x100, 4, cells);
        break;
    case 4:
        Orlix_PodKodRestartu(kAddress, &code);
        break;
    case 5:
        Orlix_UruchomUpgradeLoader(kAddress);
        break;
    case 6:
        Orlix_PodIleUrzadPodrzed(kAddress, &count);
        break;
    default:
        Orlix_PodIlnfoOUrzadPodrzed(kAddress, 0, &first, &second, &third, &fourth, text);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    ScriptedLine line((data[0] & 0x80) != 0);
    const std::string answer(reinterpret_cast<const char*>(data + 1), size - 1);
    line.answer([&answer](const std::string&) { return answer; });
    RunBinaryCommand(data[0]);
    return 0;
}
