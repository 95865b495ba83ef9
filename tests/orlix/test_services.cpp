// Identification and parameter commands: the request each one sends and what it makes of
// its reply, over a pseudo-terminal (with and without echo), over the relay and on a
// scripted line; and the instrument names.

#include "orlix/services/identify.h"
#include "orlix/services/instrument_names.h"
#include "orlix/services/params.h"
#include "support/command_table.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace {

// Where the commands of the table leave their outputs.
struct Outputs {
    unsigned char address;
    int number;
    double value;
    char text[32];
} out;

// Each row names a call, the address and command code it should send, its request hex, the reply
// hex the line answers and a check of the output; the last row adds a status and the result
// expected from it. For example, reply 0107 reads as 0x0107 = 263, and 40490FDB as
// single-precision pi widened to double.
const CommandRow kCases[] = {
    {"PodNrIdGoesToAddress0", [] { return Orlix_PodNrId(&out.address); }, 0, 0x01, "", "2C",
     [] { return out.address == 0x2C; }},
    {"ZapNrId", [] { return Orlix_ZapNrId(5, 0xA9); }, 5, 0x02, "A9", "", NoOutput},
    {"PodWerOprogWewn", [] { return Orlix_PodWerOprogWewn(7, &out.number); }, 7, 0x0B, "", "0107",
     [] { return out.number == 263; }},
    {"PodWartPodstawowaPi", [] { return Orlix_PodWartPodstawowa(7, &out.value); }, 7, 0x04, "",
     "40490FDB", [] { return out.value == 3.1415927410125732; }},
    {"PodWartPodstawowaTenthLowerCase", [] { return Orlix_PodWartPodstawowa(7, &out.value); }, 7,
     0x04, "", "3dcccccd", [] { return out.value == 0.10000000149011612; }},
    {"ZapWartPodstawowaOne", [] { return Orlix_ZapWartPodstawowa(7, 1.0); }, 7, 0x05, "3F800000",
     "", NoOutput},
    {"ZapWartPodstawowaTenth", [] { return Orlix_ZapWartPodstawowa(7, 0.1); }, 7, 0x05, "3DCCCCCD",
     "", NoOutput},
    {"ZapWartPodstawowaNegative", [] { return Orlix_ZapWartPodstawowa(7, -2.5); }, 7, 0x05,
     "C0200000", "", NoOutput},
    {"PodNumerSeryjny", [] { return Orlix_PodNumerSeryjny(7, out.text); }, 7, 0x06, "", "AB12cd34",
     [] { return std::strcmp(out.text, "AB12cd34") == 0; }},
    {"ZapNumerSeryjny", [] { return Orlix_ZapNumerSeryjny(7, "12345678"); }, 7, 0x07, "12345678",
     "", NoOutput},
    {"ZapNumerSeryjnyShortIsPadded", [] { return Orlix_ZapNumerSeryjny(7, "1234"); }, 7, 0x07,
     "1234    ", "", NoOutput},
    {"ZapNumerSeryjnyLongIsCut", [] { return Orlix_ZapNumerSeryjny(7, "123456789"); }, 7, 0x07,
     "12345678", "", NoOutput},
    {"PodCzasDate", [] { return Orlix_PodCzasDate(0xFE, out.text); }, 0xFE, 0x09, "",
     "06.05.24 12:34:56", [] { return std::strcmp(out.text, "06.05.24 12:34:56") == 0; }},
    {"ZapCzasDate", [] { return Orlix_ZapCzasDate(0xFE, "06.05.24 12:34:56"); }, 0xFE, 0x0A,
     "06.05.24 12:34:56", "", NoOutput},
    // A status comes back as the result, and the output is not written.
    {"PodWerOprogWewnRefused", [] { return Orlix_PodWerOprogWewn(7, &out.number); }, 7, 0x0B, "",
     "", [] { return out.number == 0; }, "05", 5},
};

// Every row runs on each wire that AllWires gives, named by WireCaseName.
class ServiceTest : public ::testing::TestWithParam<std::tuple<Wire, CommandRow>> {};

TEST_P(ServiceTest, SendsItsFieldsAndDecodesItsReply) {
    // Cleared before each row: the refused row checks number == 0, and that check only shows
    // nothing was written because of this reset.
    std::memset(&out, 0, sizeof out);
    RunCommandRow(std::get<0>(GetParam()), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Commands, ServiceTest,
                         ::testing::Combine(AllWires(), ::testing::ValuesIn(kCases)),
                         WireCaseName());

// Setting address 5 to 5 is refused with ORLIX_BAD_ARGUMENT before any byte goes onto the scripted
// line.
TEST(ServiceErrors, ZapNrIdToItsOwnAddressSendsNothing) {
    FakeInstrument line(Wire::Scripted);
    ASSERT_EQ(line.error(), "");
    EXPECT_EQ(Orlix_ZapNrId(5, 5), ORLIX_BAD_ARGUMENT);
    EXPECT_TRUE(line.sentNothing());
}

TEST(ServiceErrors, PodNrIdAcceptsOnlyAnAnswerFromAddress0) {
    FakeInstrument line(Wire::Scripted);
    ASSERT_EQ(line.error(), "");
    unsigned char address = 0;
    // Fixes the next tag at 0x10, the value that the scripted reply below carries.
    NextTagIs(0x10);
    int result = line.exchange(
        [](const std::string&) { return LineReply(replyText(0x71, 0x07, 0x10, "00", "07")); },
        [&] { return Orlix_PodNrId(&address); });
    // The reply is not from address 0, so the call reports no reply.
    EXPECT_EQ(result, ORLIX_NO_REPLY);
}

// The serial number is handed over as it is read, before the checksum is known.
TEST(ServiceErrors, PodNumerSeryjnyWithBadChecksumKeepsTheCharactersRead) {
    FakeInstrument line(Wire::Tcp);
    ASSERT_EQ(line.error(), "");
    char serial[9] = "";
    NextTagIs(0x10);
    int result = line.exchange(
        [](const std::string&) {
            const std::string t = "71071000"
                                  "KTR00218";
            // XOR with 0x80 always changes the checksum byte, so the reply fails its check, while
            // its eight characters KTR00218 are still read into serial.
            return LineReply(t + Hex2(Checksum(t) ^ 0x80));
        },
        [&] { return Orlix_PodNumerSeryjny(7, serial); });
    EXPECT_EQ(result, ORLIX_NO_REPLY);
    EXPECT_STREQ(serial, "KTR00218");
}

// Groups count from 1, and the names array counts from 0.
std::string Row(int group) {
    return Orlix_NazwyPrzyrzadow[group - 1];
}

std::string Name(int typeCode, int softwareVersion) {
    char name[130];
    EXPECT_EQ(Orlix_RozszerzNazwePrzyrzadu(typeCode, name, softwareVersion), 0);
    return name;
}

// A type code splits as group = code / 8 and hardware version = code % 8 + 1: 463 = 8 * 57 + 7
// gives row 57 and H.Ver.:8. The software version is left out when it is 0.
TEST(InstrumentName, ComposesRowAndVersions) {
    EXPECT_EQ(Name(9, 0), Row(1) + "; H.Ver.:2");
    EXPECT_EQ(Name(15, 263), Row(1) + "; H.Ver.:8; S.Ver.:263");
    EXPECT_EQ(Name(256, 0), Row(32) + "; H.Ver.:1");
    EXPECT_EQ(Name(463, -1), Row(57) + "; H.Ver.:8; S.Ver.:-1");
}

TEST(InstrumentName, CodesWithoutARowAreUnknown) {
    // Codes 0 and 7 fall in group 0, and 464 and 472 fall in groups 58 and 59; these, like the
    // negative codes, give no row.
    for (int code : {0, 7, 464, 472, 0xFFFF, -1, -8, INT_MIN})
        EXPECT_EQ(Name(code, 5), "Przyrząd nieznany") << code;
}

// Every row fits its 99 characters, so the longest name still fits a 130-character buffer.
TEST(InstrumentName, EveryRowFitsTheNameBuffer) {
    for (int group = 1; group <= ORLIX_INSTRUMENT_GROUPS; ++group) {
        ASSERT_NE(Orlix_NazwyPrzyrzadow[group - 1], nullptr);
        EXPECT_LE(Row(group).size(), 99u) << group;
        EXPECT_FALSE(Row(group).empty()) << group;
    }
    // The longest name is 99 row characters plus "; H.Ver.:8; S.Ver.:-2147483648" (30 characters),
    // which makes 129; with the terminator, that fills all 130.
    EXPECT_EQ(Name(8 * 57 + 7, INT_MIN), Row(57) + "; H.Ver.:8; S.Ver.:-2147483648");
}

} // namespace
