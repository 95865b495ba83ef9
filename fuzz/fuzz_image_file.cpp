// Firmware image files as `orlix flash` reads them, through the real reader from a file:
// byte 0 picks the format (low 2 bits: auto, binary, Intel HEX, S-record) and the base of
// a binary image (the other bits, in KiB); the rest is the file. A file that is read gives
// runs in rising order that do not overlap, and a binary image is the file's bytes at its
// base; one that is not gives a reason.
#include "cli/image_file.h"
#include "fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const ImageFormat kFormats[] = {ImageFormat::Auto, ImageFormat::Binary, ImageFormat::IntelHex,
                                ImageFormat::SRecord};

void CheckRuns(const std::vector<ImageRun>& runs) {
    for (size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].bytes.empty()) std::abort();
        if (i > 0 && runs[i - 1].address + runs[i - 1].bytes.size() > runs[i].address) std::abort();
    }
}

void CheckBinary(const std::vector<ImageRun>& runs, unsigned long base, const uint8_t* data,
                 size_t size) {
    std::vector<unsigned char> all;
    for (const ImageRun& r : runs)
        all.insert(all.end(), r.bytes.begin(), r.bytes.end());
    if (all != std::vector<unsigned char>(data, data + size)) std::abort();
    if (!runs.empty() && runs[0].address != base) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const ImageFormat format = kFormats[data[0] & 0x03];
    const unsigned long base = static_cast<unsigned long>(data[0] >> 2) * 1024;
    const std::string path = WriteScratchFile("image", data + 1, size - 1);
    std::vector<ImageRun> runs;
    std::string error;
    if (!ReadImage(path, format, base, &runs, &error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    CheckRuns(runs);
    if (format == ImageFormat::Binary) CheckBinary(runs, base, data + 1, size - 1);
    return 0;
}
