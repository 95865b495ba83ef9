// The coordinator's commands against a scripted coordinator, over a pseudo-terminal (with
// and without echo), over the relay and on a scripted line: request fields, reply fields,
// argument checks.

#include "coordinator/ktr218.h"
#include "support/command_table.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A record as the coordinator sends it: 188 hex characters (mixed case), no zero byte.
std::string SampleRecord() {
    // The table has 22 characters and 7 shares no factor with 22, so all 22 come up in turn: i=0
    // gives '0', i=1 gives '7', i=2 gives 'E', i=3 gives 'f'. The record therefore mixes both
    // cases.
    std::string r;
    const char digits[] = "0123456789ABCDEFabcdef";
    for (int i = 0; i < KTR218_RECORD_LEN; ++i)
        r += digits[(i * 7) % 22];
    return r;
}

// The fields are global so that the capture-free lambdas in kCases can write and check them.
struct Outputs {
    int count;
    uint64_t value;
    char record[KTR218_RECORD_LEN + 1];
} out;

// Requests carry hex fields. Module 18 becomes "0012" followed by the power character. Set-point
// 1.5 becomes "0012" plus "3FC00000", the bits of 1.5f. Selector 'A' becomes "41" plus 16
// zero-padded digits. Reply digits may be lower case: "00c8" reads as 200.
const CommandRow kCases[] = {
    {"FifoEmpty", [] { return KTR218_GetSizeOfFIFO(40, &out.count); }, 40, 0x81, "", "0000",
     [] { return out.count == 0; }},
    {"FifoFull", [] { return KTR218_GetSizeOfFIFO(40, &out.count); }, 40, 0x81, "", "FFFF",
     [] { return out.count == 65535; }},
    {"FifoLowerCase", [] { return KTR218_GetSizeOfFIFO(40, &out.count); }, 40, 0x81, "", "00c8",
     [] { return out.count == 200; }},
    {"GetRecordCopiesAll188", [] { return KTR218_GetRecord(40, out.record); }, 40, 0x82, "",
     SampleRecord(),
     [] { return std::string(out.record) == SampleRecord() && out.record[188] == '\0'; }},
    {"PowerOnModule18", [] { return KTR218_SendSetPowerOnOff(40, 18, '1'); }, 40, 0x83, "00121", "",
     NoOutput},
    {"PowerOffModuleABCD", [] { return KTR218_SendSetPowerOnOff(40, 0xABCD, '0'); }, 40, 0x83,
     "ABCD0", "", NoOutput},
    {"SetPointOneAndAHalf", [] { return KTR218_SendSetPointDouble(40, 18, 1.5); }, 40, 0x86,
     "00123FC00000", "", NoOutput},
    {"RdLLongA", [] { return KTR218_RdLLong(40, 'A', &out.value); }, 40, 0x84, "41",
     "0123456789abcdef", [] { return out.value == 0x0123456789ABCDEFull; }},
    {"WrLLongB", [] { return KTR218_WrLLong(40, 'B', 0xFEDCBA9876543210ull); }, 40, 0x85,
     "42FEDCBA9876543210", "", NoOutput},
    {"WrLLongZeroPadded", [] { return KTR218_WrLLong(40, 'A', 0x1F); }, 40, 0x85,
     "41000000000000001F", "", NoOutput},
    // Only the low byte of the coordinator's address goes out.
    {"AddressUsesItsLowByte", [] { return KTR218_GetSizeOfFIFO(0x128, &out.count); }, 0x28, 0x81,
     "", "0003", [] { return out.count == 3; }},
    // A status comes back as the result, with no record.
    {"GetRecordRefused", [] { return KTR218_GetRecord(40, out.record); }, 40, 0x82, "", "",
     [] { return out.record[0] == '\0'; }, "05", 5},
};

class KtrTest : public ::testing::TestWithParam<std::tuple<Wire, CommandRow>> {};

TEST_P(KtrTest, SendsItsFieldsAndDecodesItsReply) {
    // Clearing the outputs before each row keeps values from an earlier row out of its check.
    // GetRecordRefused relies on record[0] still being '\0'.
    std::memset(&out, 0, sizeof out);
    RunCommandRow(std::get<0>(GetParam()), std::get<1>(GetParam()));
}

// Every row runs on every wire that AllWires() yields.
INSTANTIATE_TEST_SUITE_P(Commands, KtrTest,
                         ::testing::Combine(AllWires(), ::testing::ValuesIn(kCases)),
                         WireCaseName());

TEST(KtrErrors, SelectorOtherThanAOrBSendsNothing) {
    FakeInstrument line(Wire::Pty);
    ASSERT_EQ(line.error(), "");
    uint64_t value = 7;
    // Only 'A' and 'B' are accepted, and the check is case-sensitive. Every other selector returns
    // 1 without touching value or sending anything.
    for (char selector : {'C', 'a', 'b', '\0', '1'}) {
        EXPECT_EQ(KTR218_RdLLong(40, selector, &value), 1) << selector;
        EXPECT_EQ(KTR218_WrLLong(40, selector, 1), 1) << selector;
    }
    EXPECT_EQ(value, 7u);
    EXPECT_TRUE(line.sentNothing());
}

TEST(KtrErrors, RecordWithBadChecksumIsABadReply) {
    FakeInstrument line(Wire::Pty);
    ASSERT_EQ(line.error(), "");
    char record[KTR218_RECORD_LEN + 1] = "";
    int result = line.exchange(
        [](const std::string& cmd) {
            std::string r = Reply(cmd, "00", SampleRecord());
            // Flipping the low bit of the second-to-last character changes the checksum, so the
            // reply must come back as result 3, not 0.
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
    // A non-zero status comes back as the result. The buffer keeps "untouched", so the record is
    // written only when the status is 0.
    EXPECT_EQ(result, 5);
    EXPECT_STREQ(record, "untouched");
}

} // namespace
