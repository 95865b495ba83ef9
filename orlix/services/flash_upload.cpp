// Firmware upload through the L2 loader (commands 0x10..0x13, loader.h).

#include "orlix/services/flash_upload.h"

#include "orlix/link/result.h"
#include "orlix/services/loader.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace {

struct Upload {
    unsigned char address;
    const OrlixImageSegment* segments;
    int count;
    const OrlixFlashOptions* options;
    OrlixFlashFailure* failure;
    long done = 0;
    long total = 0;
};

int Fail(Upload& u, const char* step, unsigned long block, int offset, int result,
         const char* state) {
    if (u.failure) *u.failure = {step, block, offset, result, state};
    return result;
}

bool OptionsValid(const OrlixFlashOptions& o) {
    return o.bufferSize >= 1 && o.bufferSize <= 0x10000 && o.unit >= 1 &&
           o.bufferSize % o.unit == 0 && o.chunk >= 1 && o.chunk <= 255;
}

// The segments hold bytes, are sorted, do not overlap, and every block of theirs has a
// 16-bit FLASH address; checked before any block is listed, so that the list stays within
// 65536 blocks. On failure *block is the first block out of reach (0 for other faults).
bool SegmentsValid(const Upload& u, unsigned long* block) {
    const unsigned long size = static_cast<unsigned long>(u.options->bufferSize);
    const unsigned long unit = static_cast<unsigned long>(u.options->unit);
    unsigned long end = 0;
    *block = 0;
    for (int i = 0; i < u.count; ++i) {
        const OrlixImageSegment& s = u.segments[i];
        if (s.count < 0 || (s.count > 0 && !s.data)) return false;
        if (s.count == 0) continue;
        const unsigned long last = static_cast<unsigned long>(s.count) - 1;
        if (s.address < end || s.address > ULONG_MAX - last) return false;
        const unsigned long lastBlock = (s.address + last) / size * size;
        if (lastBlock / unit > 0xFFFF) {
            const unsigned long firstOut = ((0xFFFFUL + 1) * unit + size - 1) / size * size;
            *block = std::max(s.address / size * size, firstOut);
            return false;
        }
        end = s.address + last + 1;
    }
    return end > 0;
}

// The block starts that hold image bytes, in order.
std::vector<unsigned long> Blocks(const Upload& u) {
    std::vector<unsigned long> blocks;
    const unsigned long size = static_cast<unsigned long>(u.options->bufferSize);
    for (int i = 0; i < u.count; ++i) {
        const OrlixImageSegment& s = u.segments[i];
        if (s.count <= 0) continue;
        const unsigned long last = s.address + static_cast<unsigned long>(s.count) - 1;
        for (unsigned long b = s.address / size * size; b <= last; b += size)
            if (blocks.empty() || blocks.back() < b) blocks.push_back(b);
    }
    return blocks;
}

// Fills the buffer with every image byte of the block, in runs of at most chunk bytes.
int FillBlock(Upload& u, unsigned long block) {
    const unsigned long end = block + static_cast<unsigned long>(u.options->bufferSize);
    for (int i = 0; i < u.count; ++i) {
        const OrlixImageSegment& s = u.segments[i];
        unsigned long from = std::max(block, s.address);
        unsigned long to = std::min(end, s.address + static_cast<unsigned long>(s.count));
        for (unsigned long a = from; a < to;) {
            int n = static_cast<int>(std::min<unsigned long>(to - a, u.options->chunk));
            int offset = static_cast<int>(a - block);
            int result =
                Orlix_ZapiszDoBuforaPamieciFLASHUL2(u.address, offset, n, s.data + (a - s.address));
            if (result != ORLIX_OK)
                return Fail(u, "fill", block, offset, result,
                            "open, its buffer partly filled; FLASH holds the blocks before");
            a += static_cast<unsigned long>(n);
            u.done += n;
        }
    }
    return ORLIX_OK;
}

int UploadBlocks(Upload& u, const std::vector<unsigned long>& blocks) {
    for (unsigned long block : blocks) {
        int result = FillBlock(u, block);
        if (result != ORLIX_OK) return result;
        int flashAddress = static_cast<int>(block / static_cast<unsigned long>(u.options->unit));
        result = Orlix_ZapiszBuforDoPamieciFLASHUL2(u.address, flashAddress);
        if (result != ORLIX_OK)
            return Fail(u, "commit", block, 0, result,
                        "open, its buffer filled but not written; FLASH holds the blocks before");
        if (u.options->progress) u.options->progress(u.done, u.total, u.options->progressData);
    }
    return ORLIX_OK;
}

} // namespace

int Orlix_WgrajFirmware(unsigned char address, const OrlixImageSegment* segments, int segmentCount,
                        const OrlixFlashOptions* options, OrlixFlashFailure* failure) {
    Upload u{address, segments, segmentCount, options, failure};
    if (!options || !OptionsValid(*options) || segmentCount < 0 || (segmentCount > 0 && !segments))
        return Fail(u, "arguments", 0, 0, ORLIX_BAD_ARGUMENT, "untouched");
    unsigned long outOfReach = 0;
    if (!SegmentsValid(u, &outOfReach))
        return Fail(u, "arguments", outOfReach, 0, ORLIX_BAD_ARGUMENT, "untouched");
    std::vector<unsigned long> blocks = Blocks(u);
    for (int i = 0; i < segmentCount; ++i)
        u.total += segments[i].count;
    int result = Orlix_UruchomUpgradeLoaderL2(address);
    if (result != ORLIX_OK) return Fail(u, "start", 0, 0, result, "not started");
    result = UploadBlocks(u, blocks);
    if (result != ORLIX_OK) return result;
    result = Orlix_ZamknijUpgradeLoaderL2(address);
    if (result != ORLIX_OK)
        return Fail(u, "close", 0, 0, result, "open; FLASH holds the whole image");
    return ORLIX_OK;
}
