// Orlix_WgrajFirmware refuses segments it cannot upload whole before it sends anything: no
// link is open here, so a command sent would end with a transport error instead.

#include "orlix/link/result.h"
#include "orlix/services/flash_upload.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Zero bytes, as long as the largest segment in the table. Their contents never matter, because
// every case is refused before sending.
const unsigned char kBytes[600] = {};

// `block` is the expected failure.block. It is 0 for the cases refused for their shape rather than
// for an address.
struct RefusedUpload {
    const char* name;
    std::vector<OrlixImageSegment> segments;
    OrlixFlashOptions options;
    unsigned long block; // the block named by the failure
};

void PrintTo(const RefusedUpload& c, std::ostream* os) {
    *os << c.name;
}

// In the case LastBlockBeyond16Bits, a first field of 256 makes the block after 0xFF00 start at
// 0xFF00 + 256 = 0x10000, the block that case names.
const OrlixFlashOptions kPlain = {256, 1, 128, nullptr, nullptr};

const RefusedUpload kRefused[] = {
    {"NoSegments", {}, kPlain, 0},
    {"OnlyEmptySegments", {{0x100, kBytes, 0}, {0x200, kBytes, 0}}, kPlain, 0},
    {"NegativeCount", {{0x100, kBytes, -5}, {0x200, kBytes, 10}}, kPlain, 0},
    {"NoData", {{0x100, nullptr, 10}}, kPlain, 0},
    {"OutOfOrder", {{0x400, kBytes, 16}, {0x100, kBytes, 16}}, kPlain, 0},
    {"Overlapping", {{0x100, kBytes, 300}, {0x200, kBytes, 16}}, kPlain, 0},
    {"WrapsAroundTheAddressRange", {{ULONG_MAX - 255, kBytes, 512}}, kPlain, 0},
    {"FirstSegmentBeyond16Bits", {{0x10000, kBytes, 16}, {0x10100, kBytes, 16}}, kPlain, 0x10000},
    {"LastBlockBeyond16Bits", {{0xFF00, kBytes, 512}}, kPlain, 0x10000},
    {"WordAddressBeyond16Bits", {{0x1FF80, kBytes, 512}}, {256, 2, 128, nullptr, nullptr}, 0x20000},
    {"OddBufferBeyond16Bits", {{0xFFF0, kBytes, 600}}, {300, 1, 128, nullptr, nullptr}, 0x100A4},
};

class FlashUploadRefused : public ::testing::TestWithParam<RefusedUpload> {};

TEST_P(FlashUploadRefused, BeforeAnythingIsSent) {
    const RefusedUpload& c = GetParam();
    // Value-initialized, so `step` stays null unless the call fills it in. The ASSERT_NE below
    // keeps EXPECT_STREQ off a null pointer.
    OrlixFlashFailure failure{};
    int result = Orlix_WgrajFirmware(7, c.segments.data(), static_cast<int>(c.segments.size()),
                                     &c.options, &failure);
    EXPECT_EQ(result, ORLIX_BAD_ARGUMENT);
    ASSERT_NE(failure.step, nullptr);
    EXPECT_STREQ(failure.step, "arguments");
    // "untouched" means no loader command was issued.
    EXPECT_STREQ(failure.loaderState, "untouched");
    EXPECT_EQ(failure.block, c.block);
}

INSTANTIATE_TEST_SUITE_P(Segments, FlashUploadRefused, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
