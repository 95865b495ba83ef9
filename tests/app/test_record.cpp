// The record service: records built by the coordinator's encoder, handed to the program
// as a poll would, with its real main screen and preview screens.
#include "coordinator/record.h"
#include "sim_app_fixture.h"

#include <string>

namespace {

using apptest::SimAppTest;

KTR218Record Sample(uint64_t identity) {
    return {identity, 0x1234, 50, 1, {10.0f, 10.0f, 10.0f, 10.0f}, 0, 10.0f, 21.5f, 3.7f};
}

std::string Encode(const KTR218Record& r) {
    char text[KTR218_RECORD_LEN + 1];
    KTR218_EncodeRecord(&r, text);
    return text;
}

class RecordServiceTest : public SimAppTest {
  protected:
    void SetUp() override {
        SimAppTest::SetUp();
        Start({"--modules", "0", "--report-interval", "0"});
    }
};

TEST_F(RecordServiceTest, TheProgramDecodesAndNamesAsTheCodecDoes) {
    const std::string text = Encode(Sample(0x34CD12AB00000001ull));
    DecodedRecord program, codec;
    ASSERT_EQ(Fun_DecodeRecord(text.c_str(), &program), 0);
    ASSERT_EQ(KTR218_DecodeRecord(text.c_str(), &codec), 0);
    EXPECT_EQ(program.identity, codec.identity);
    EXPECT_EQ(program.flowRate, codec.flowRate);
    EXPECT_EQ(Fun_DecodeRecord(text.substr(0, 187).c_str(), &program), -1);
    char serial[9];
    Fun_MakeSerialText(0x34CD12AB00000001ull, serial);
    EXPECT_STREQ(serial, "AB12CD34");
}

TEST_F(RecordServiceTest, ModulesAreListedByIdentityAndDamagedRecordsDropped) {
    KTR218Record a = Sample(0x34CD12AB00000001ull);
    Fun_RecivedRecordService(Encode(a).c_str());
    ASSERT_EQ(ItemCount(), 1);
    EXPECT_EQ(ItemLabel(0), "KTR218user SN.:AB12CD34");
    EXPECT_EQ(Value(0, PREV_NETADDRESS), 0x1234);
    EXPECT_DOUBLE_EQ(Value(0, PREV_FLOW), 10.0);

    // A bad digit in a used field drops the whole record: nothing is added or changed.
    KTR218Record other = Sample(0x0000000500000000ull);
    other.networkAddress = 0x0777;
    for (int pos : {4, 21, 51, 58, 90, 121}) {
        std::string damaged = Encode(other);
        damaged[static_cast<size_t>(pos)] = 'G';
        Fun_RecivedRecordService(damaged.c_str());
    }
    EXPECT_EQ(ItemCount(), 1);
    EXPECT_EQ(Value(0, PREV_NETADDRESS), 0x1234);

    // The same serial text, another identity: a module of its own.
    KTR218Record b = Sample(0x34CD12AB00000002ull);
    b.networkAddress = 0x0042;
    Fun_RecivedRecordService(Encode(b).c_str());
    ASSERT_EQ(ItemCount(), 2);
    EXPECT_EQ(ItemLabel(1), "KTR218user SN.:AB12CD34");
    EXPECT_EQ(Value(1, PREV_NETADDRESS), 0x42);

    // A later record of the first module updates its own slot.
    a.readings[3] = 14.0f;
    a.level = 150;
    Fun_RecivedRecordService(Encode(a).c_str());
    EXPECT_EQ(ItemCount(), 2);
    EXPECT_DOUBLE_EQ(Value(0, PREV_FLOW), 11.0);
    EXPECT_EQ(Value(0, PREV_LEVEL), 100);
    EXPECT_EQ(Value(1, PREV_NETADDRESS), 0x42);
}

} // namespace
