// The reply reader of the text frame, on the in-process scripted serial line: the input is
// what the instrument answers. Byte 0 picks the command (low bits) and whether the line
// echoes (bit 7); the rest is put on the line once the command's end byte is written.
// The tag is fixed at 0x14 and the program's address is 113, so a reply to address 40
// starts 00 "712814".
#include "fuzz/fuzz_commands.h"
#include "tests/support/scripted_line.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    ScriptedLine line((data[0] & 0x80) != 0);
    const std::string answer(reinterpret_cast<const char*>(data + 1), size - 1);
    line.answer([&answer](const std::string&) { return answer; });
    FuzzRunCommand(data[0]);
    return 0;
}
