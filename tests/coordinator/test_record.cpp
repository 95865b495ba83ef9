// The coordinator's record codec: a known record decoded field by field, encode and decode
// back, damaged and short records, the flow-rate mean and the serial number text.

#include "coordinator/record.h"

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

struct Piece {
    int position;
    const char* text;
};

// The used fields of one record, written by hand at their positions (mixed case, as a
// coordinator may send them).
const Piece kKnownFields[] = {
    {4, "34cd12AB00000001"}, // identity; serial text AB12CD34
    {20, "EFbe"},            // network address 0xBEEF, low byte first
    {50, "96"},              // level 150
    {58, "83"},              // status, pump on
    {66, "3F800000"},        // readings 1.0, 2.0, 3.0, 6.0
    {74, "40000000"},
    {82, "40400000"},
    {90, "40c00000"},
    {98, "41480000"},  // set-point 12.5
    {106, "c0880000"}, // aux 1 -4.25
    {114, "3A83126F"}, // aux 2 0.001
};

// The known record with every unused character set to unused.
std::string KnownRecord(char unused) {
    std::string r(KTR218_RECORD_LEN, unused);
    for (const Piece& p : kKnownFields)
        r.replace(static_cast<size_t>(p.position), std::strlen(p.text), p.text);
    return r;
}

bool IsUsedPosition(int position) {
    for (const Piece& p : kKnownFields)
        if (position >= p.position && position < p.position + int(std::strlen(p.text))) return true;
    return false;
}

std::string Encode(const KTR218Record& r) {
    char text[KTR218_RECORD_LEN + 1];
    std::memset(text, 'x', sizeof text);
    KTR218_EncodeRecord(&r, text);
    EXPECT_EQ(text[KTR218_RECORD_LEN], '\0');
    return std::string(text, KTR218_RECORD_LEN);
}

std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

uint32_t Bits(float f) {
    return std::bit_cast<uint32_t>(f);
}

TEST(RecordCodec, KnownRecordDecodesFieldByField) {
    KTR218Record d;
    ASSERT_EQ(KTR218_DecodeRecord(KnownRecord('7').c_str(), &d), 0);
    EXPECT_EQ(d.identity, 0x34CD12AB00000001ull);
    EXPECT_EQ(d.networkAddress, 0xBEEF);
    EXPECT_EQ(d.level, 150);
    EXPECT_EQ(d.status, 0x83);
    EXPECT_EQ(d.readings[0], 1.0f);
    EXPECT_EQ(d.readings[1], 2.0f);
    EXPECT_EQ(d.readings[2], 3.0f);
    EXPECT_EQ(d.readings[3], 6.0f);
    EXPECT_EQ(d.flowRate, 3.0f);
    EXPECT_EQ(d.setPoint, 12.5f);
    EXPECT_EQ(d.aux1, -4.25f);
    EXPECT_EQ(d.aux2, 0.001f);
    char serial[9];
    KTR218_MakeSerialText(d.identity, serial);
    EXPECT_STREQ(serial, "AB12CD34"); // record characters 10-11, 8-9, 6-7, 4-5
}

TEST(RecordCodec, EncodeLaysOutTheKnownRecord) {
    KTR218Record d;
    ASSERT_EQ(KTR218_DecodeRecord(KnownRecord('7').c_str(), &d), 0);
    EXPECT_EQ(Encode(d), Upper(KnownRecord('0')));
}

struct RoundTrip {
    const char* name;
    KTR218Record record;
};

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::bit_cast<float>(0x7FC12345u);
const float kTiny = std::numeric_limits<float>::denorm_min();

const RoundTrip kRoundTrips[] = {
    {"Typical",
     {0x0123456789ABCDEFull, 0x1234, 50, 1, {10.0f, 10.5f, 9.5f, 10.25f}, 0, 10, 21.5f, 3.7f}},
    {"AllZero", {0, 0, 0, 0, {0, 0, 0, 0}, 0, 0, 0, 0}},
    {"Extremes", {~0ull, 0xFFFF, 255, 255, {-0.0f, kTiny, -kInf, 3.4e38f}, 0, kNaN, -kTiny, kInf}},
};

TEST(RecordCodec, EncodeThenDecodeGivesTheSameValues) {
    for (const RoundTrip& c : kRoundTrips) {
        SCOPED_TRACE(c.name);
        const std::string text = Encode(c.record);
        ASSERT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos) << text;
        KTR218Record d;
        ASSERT_EQ(KTR218_DecodeRecord(text.c_str(), &d), 0);
        EXPECT_EQ(d.identity, c.record.identity);
        EXPECT_EQ(d.networkAddress, c.record.networkAddress);
        EXPECT_EQ(d.level, c.record.level);
        EXPECT_EQ(d.status, c.record.status);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Bits(d.readings[i]), Bits(c.record.readings[i])) << i;
        EXPECT_EQ(Bits(d.flowRate), Bits(KTR218_FlowRate(c.record.readings)));
        EXPECT_EQ(Bits(d.setPoint), Bits(c.record.setPoint));
        EXPECT_EQ(Bits(d.aux1), Bits(c.record.aux1));
        EXPECT_EQ(Bits(d.aux2), Bits(c.record.aux2));
    }
}

// Every character of the record either belongs to a used field, where anything but a hex
// digit refuses the record, or is ignored.
TEST(RecordCodec, OnlyUsedFieldsMustHoldHexDigits) {
    const std::string good = KnownRecord('7');
    KTR218Record expected;
    ASSERT_EQ(KTR218_DecodeRecord(good.c_str(), &expected), 0);
    for (int pos = 0; pos < KTR218_RECORD_LEN; ++pos) {
        for (char bad : {'G', 'z', ' ', '-'}) {
            std::string damaged = good;
            damaged[static_cast<size_t>(pos)] = bad;
            KTR218Record d;
            int result = KTR218_DecodeRecord(damaged.c_str(), &d);
            if (IsUsedPosition(pos)) {
                EXPECT_EQ(result, -1) << "position " << pos << " '" << bad << "'";
            } else {
                ASSERT_EQ(result, 0) << "position " << pos << " '" << bad << "'";
                EXPECT_EQ(d.identity, expected.identity);
                EXPECT_EQ(d.networkAddress, expected.networkAddress);
                EXPECT_EQ(Bits(d.aux2), Bits(expected.aux2));
            }
        }
    }
}

TEST(RecordCodec, ShortRecordsAreRefused) {
    const std::string good = KnownRecord('7');
    KTR218Record d;
    for (size_t length : {0u, 1u, 121u, 122u, 187u}) {
        EXPECT_EQ(KTR218_DecodeRecord(good.substr(0, length).c_str(), &d), -1) << length;
    }
    std::string cut = good;
    cut[150] = '\0'; // ends inside the part the program does not use
    EXPECT_EQ(KTR218_DecodeRecord(cut.c_str(), &d), -1);
    EXPECT_EQ(KTR218_DecodeRecord(nullptr, &d), -1);
}

TEST(RecordCodec, FlowRateIsTheSinglePrecisionMeanAddedInOrder) {
    struct {
        float r[4];
        float mean;
    } cases[] = {
        {{1.0f, 2.0f, 3.0f, 6.0f}, 3.0f},
        {{0.1f, 0.2f, 0.3f, 0.4f}, ((0.1f + 0.2f) + 0.3f + 0.4f) * 0.25f},
        {{1e8f, 1.0f, -1e8f, 1.0f}, 0.25f}, // added in order: 1e8 + 1 loses the 1
        {{0.0f, 0.0f, 0.0f, 0.0f}, 0.0f},
        {{3e38f, 3e38f, -3e38f, -3e38f}, kInf}, // the float sum overflows on the way
    };
    for (const auto& c : cases) {
        KTR218Record in = {};
        std::copy(std::begin(c.r), std::end(c.r), in.readings);
        KTR218Record d;
        ASSERT_EQ(KTR218_DecodeRecord(Encode(in).c_str(), &d), 0);
        EXPECT_EQ(d.flowRate, c.mean) << c.r[0] << " " << c.r[1] << " " << c.r[2];
        EXPECT_EQ(KTR218_FlowRate(c.r), c.mean);
    }
}

TEST(RecordCodec, SerialTextIsTheHighBytesReversed) {
    struct {
        uint64_t identity;
        const char* serial;
    } cases[] = {
        {0x34CD12AB00000000ull, "AB12CD34"}, {0x0123456789ABCDEFull, "67452301"},
        {0x0000000100000000ull, "01000000"}, {0x00000000FFFFFFFFull, "00000000"},
        {0xFFFFFFFF00000000ull, "FFFFFFFF"},
    };
    for (const auto& c : cases) {
        char text[9];
        std::memset(text, 'x', sizeof text);
        KTR218_MakeSerialText(c.identity, text);
        EXPECT_STREQ(text, c.serial);
    }
    // Identities that differ only in their low half give the same serial text.
    char a[9], b[9];
    KTR218_MakeSerialText(0x34CD12AB00000001ull, a);
    KTR218_MakeSerialText(0x34CD12AB00000002ull, b);
    EXPECT_STREQ(a, b);
}

} // namespace
