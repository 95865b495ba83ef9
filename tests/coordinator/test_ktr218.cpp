// The coordinator's commands against a scripted coordinator, over a pseudo-terminal and
// over the relay: request fields, reply fields, argument checks.

#include "coordinator/ktr218.h"
#include "orlix/test_frame_line.h"

#include <gtest/gtest.h>

#include <cstring>

static void PrintTo(Wire w, std::ostream* os) {
    *os << WireName(w);
}

namespace {

// A record as the coordinator sends it: 188 hex characters (mixed case), no zero byte.
std::string SampleRecord() {
    std::string r;
    const char digits[] = "0123456789ABCDEFabcdef";
    for (int i = 0; i < KTR218_RECORD_LEN; ++i)
        r += digits[(i * 7) % 22];
    return r;
}

struct Outputs {
    int count;
    uint64_t value;
    char record[KTR218_RECORD_LEN + 1];
} out;

struct KtrCase {
    const char* name;
    int (*run)();
    int code;
    const char* request;
    std::string reply;
    bool (*check)();
};

bool NoOutput() {
    return true;
}

const KtrCase kCases[] = {
    {"FifoEmpty", [] { return KTR218_GetSizeOfFIFO(40, &out.count); }, 0x81, "", "0000",
     [] { return out.count == 0; }},
    {"FifoFull", [] { return KTR218_GetSizeOfFIFO(40, &out.count); }, 0x81, "", "FFFF",
     [] { return out.count == 65535; }},
    {"FifoLowerCase", [] { return KTR218_GetSizeOfFIFO(40, &out.count); }, 0x81, "", "00c8",
     [] { return out.count == 200; }},
    {"GetRecordCopiesAll188", [] { return KTR218_GetRecord(40, out.record); }, 0x82, "",
     SampleRecord(),
     [] { return std::string(out.record) == SampleRecord() && out.record[188] == '\0'; }},
    {"PowerOnModule18", [] { return KTR218_SendSetPowerOnOff(40, 18, '1'); }, 0x83, "00121", "",
     NoOutput},
    {"PowerOffModuleABCD", [] { return KTR218_SendSetPowerOnOff(40, 0xABCD, '0'); }, 0x83, "ABCD0",
     "", NoOutput},
    {"SetPointOneAndAHalf", [] { return KTR218_SendSetPointDouble(40, 18, 1.5); }, 0x86,
     "00123FC00000", "", NoOutput},
    {"RdLLongA", [] { return KTR218_RdLLong(40, 'A', &out.value); }, 0x84, "41", "0123456789abcdef",
     [] { return out.value == 0x0123456789ABCDEFull; }},
    {"WrLLongB", [] { return KTR218_WrLLong(40, 'B', 0xFEDCBA9876543210ull); }, 0x85,
     "42FEDCBA9876543210", "", NoOutput},
    {"WrLLongZeroPadded", [] { return KTR218_WrLLong(40, 'A', 0x1F); }, 0x85, "41000000000000001F",
     "", NoOutput},
};

void PrintTo(const KtrCase& c, std::ostream* os) {
    *os << c.name;
}

class KtrTest : public ::testing::TestWithParam<std::tuple<Wire, KtrCase>> {};

TEST_P(KtrTest, SendsItsFieldsAndDecodesItsReply) {
    auto [wire, c] = GetParam();
    FakeInstrument line(wire);
    ASSERT_EQ(line.error(), "");
    std::memset(&out, 0, sizeof out);
    const std::string fields = c.reply;
    NextTagIs(0xC4);
    int result =
        line.exchange([&](const std::string& cmd) { return Reply(cmd, "00", fields); }, c.run);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(line.text, commandText(40, 0x71, 0xC4, c.code, c.request));
    EXPECT_TRUE(c.check());
}

INSTANTIATE_TEST_SUITE_P(Commands, KtrTest,
                         ::testing::Combine(::testing::Values(Wire::Pty, Wire::Tcp),
                                            ::testing::ValuesIn(kCases)),
                         [](const auto& info) {
                             return WireName(std::get<0>(info.param)) +
                                    std::get<1>(info.param).name;
                         });

TEST(KtrErrors, SelectorOtherThanAOrBSendsNothing) {
    FakeInstrument line(Wire::Pty);
    ASSERT_EQ(line.error(), "");
    uint64_t value = 7;
    for (char selector : {'C', 'a', 'b', '\0', '1'}) {
        EXPECT_EQ(KTR218_RdLLong(40, selector, &value), 1) << selector;
        EXPECT_EQ(KTR218_WrLLong(40, selector, 1), 1) << selector;
    }
    EXPECT_EQ(value, 7u);
    EXPECT_TRUE(line.sentNothing());
}

// Only the low byte of the coordinator's address goes out.
TEST(KtrErrors, AddressUsesItsLowByte) {
    FakeInstrument line(Wire::Pty);
    ASSERT_EQ(line.error(), "");
    int count = -1;
    NextTagIs(0x01);
    EXPECT_EQ(line.exchange([](const std::string& cmd) { return Reply(cmd, "00", "0003"); },
                            [&] { return KTR218_GetSizeOfFIFO(0x128, &count); }),
              0);
    EXPECT_EQ(line.text, commandText(0x28, 0x71, 0x01, 0x81));
    EXPECT_EQ(count, 3);
}

TEST(KtrErrors, RecordWithBadChecksumIsABadReply) {
    FakeInstrument line(Wire::Pty);
    ASSERT_EQ(line.error(), "");
    char record[KTR218_RECORD_LEN + 1] = "";
    int result = line.exchange(
        [](const std::string& cmd) {
            std::string r = Reply(cmd, "00", SampleRecord());
            r[r.size() - 2] ^= 0x01; // last checksum digit
            return r;
        },
        [&] { return KTR218_GetRecord(40, record); });
    EXPECT_EQ(result, 3);
}

TEST(KtrErrors, StatusIsReturnedAndTheRecordLeftAlone) {
    FakeInstrument line(Wire::Tcp);
    ASSERT_EQ(line.error(), "");
    char record[KTR218_RECORD_LEN + 1] = "untouched";
    int result = line.exchange([](const std::string& cmd) { return Reply(cmd, "05"); },
                               [&] { return KTR218_GetRecord(40, record); });
    EXPECT_EQ(result, 5);
    EXPECT_STREQ(record, "untouched");
}

} // namespace
