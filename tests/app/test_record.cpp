#include "app/app.h"
#include "record_builder.h"

#include <gtest/gtest.h>

namespace {

using apptest::MakeRecord;
using apptest::RecordFields;

TEST(RecordTest, DecodesEveryUsedField) {
    RecordFields f;
    f.identity = 0xFEDCBA9876543210ull;
    f.networkAddress = 0xBEEF;
    f.level = 150;
    f.status = 0x83;
    f.setPoint = 12.5f;
    f.aux1 = -4.25f;
    f.aux2 = 1e-3f;
    for (bool lower : {false, true}) {
        DecodedRecord d;
        ASSERT_EQ(Fun_DecodeRecord(MakeRecord(f, lower).c_str(), &d), 0);
        EXPECT_EQ(d.identity, 0xFEDCBA9876543210ull);
        EXPECT_EQ(d.networkAddress, 0xBEEF); // low byte first on the wire
        EXPECT_EQ(d.level, 150);
        EXPECT_EQ(d.status, 0x83);
        EXPECT_EQ(d.setPoint, 12.5f);
        EXPECT_EQ(d.aux1, -4.25f);
        EXPECT_EQ(d.aux2, 1e-3f);
    }
}

TEST(RecordTest, FlowRateIsTheMeanOfTheFourReadingsInSinglePrecision) {
    struct {
        float r[4];
        float mean;
    } cases[] = {
        {{1.0f, 2.0f, 3.0f, 6.0f}, 3.0f},
        {{0.1f, 0.2f, 0.3f, 0.4f}, ((0.1f + 0.2f) + 0.3f + 0.4f) * 0.25f},
        {{1e8f, 1.0f, -1e8f, 1.0f}, 0.25f}, // added in order: 1e8 + 1 loses the 1
        {{0.0f, 0.0f, 0.0f, 0.0f}, 0.0f},
    };
    for (const auto& c : cases) {
        RecordFields f;
        std::copy(std::begin(c.r), std::end(c.r), f.flows);
        DecodedRecord d;
        ASSERT_EQ(Fun_DecodeRecord(MakeRecord(f).c_str(), &d), 0);
        EXPECT_EQ(d.flowRate, c.mean);
    }
}

TEST(RecordTest, DamagedOrShortRecordsAreRefused) {
    std::string good = MakeRecord(RecordFields{});
    DecodedRecord d;
    for (size_t pos : {4u, 19u, 21u, 51u, 58u, 70u, 100u, 121u}) {
        std::string bad = good;
        bad[pos] = 'G';
        EXPECT_EQ(Fun_DecodeRecord(bad.c_str(), &d), -1) << pos;
    }
    std::string unused = good;
    unused[130] = 'Z'; // the program does not use this part of the record
    EXPECT_EQ(Fun_DecodeRecord(unused.c_str(), &d), 0);
    EXPECT_EQ(Fun_DecodeRecord(good.substr(0, 187).c_str(), &d), -1);
}

TEST(RecordTest, SerialTextIsTheHighBytesReversed) {
    struct {
        uint64_t identity;
        const char* serial;
    } cases[] = {
        {0x34CD12AB00000000ull, "AB12CD34"},
        {0x0123456789ABCDEFull, "67452301"},
        {0x0000000100000000ull, "01000000"},
        {0x00000000FFFFFFFFull, "00000000"},
    };
    for (const auto& c : cases) {
        char text[9];
        Fun_MakeSerialText(c.identity, text);
        EXPECT_STREQ(text, c.serial);
    }
    // Identities that differ only in their low half give the same serial text.
    char a[9], b[9];
    Fun_MakeSerialText(0x34CD12AB00000001ull, a);
    Fun_MakeSerialText(0x34CD12AB00000002ull, b);
    EXPECT_STREQ(a, b);
}

} // namespace
