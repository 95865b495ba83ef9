// The text frame over a real pseudo-terminal and a real loopback relay connection: exact
// bytes of a command, and every check the reply reader makes.

#include "orlix/services/identify.h"
#include "orlix/services/params.h"
#include "orlix/test_frame_line.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

namespace {

class FrameTest : public ::testing::TestWithParam<Wire> {};

// PC asks address 5 to identify itself with tag 14; the reply carries type code 0100.
TEST_P(FrameTest, WorkedExampleGivesExactBytesBothWays) {
    FakeInstrument line(GetParam());
    ASSERT_EQ(line.error(), "");
    int type = -1;
    NextTagIs(0x14);
    int result = line.exchange(
        [](const std::string&) {
            return std::string("\x00"
                               "71051400010007"
                               "\x01",
                               16);
        },
        [&] { return Orlix_PrzedstawSie(5, &type); });
    EXPECT_EQ(result, ORLIX_OK);
    EXPECT_EQ(type, 256);
    if (GetParam() == Wire::Pty)
        EXPECT_EQ(line.wire, std::string("\xFF\xFF\x00"
                                         "0571140305"
                                         "\x01",
                                         14));
    else
        EXPECT_EQ(line.wire, "b000A0571140305");
}

struct ReplyCase {
    const char* name;
    // The instrument's answer to the command text (address 3C, tag 5A).
    std::string (*reply)(const std::string& command);
    int result;
    int type; // the type code stored; -1: the field was never decoded
};

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

const ReplyCase kReplyCases[] = {
    {"Good", [](const std::string& c) { return Reply(c, "00", "0A0B"); }, 0, 0x0A0B},
    {"LowerCaseDigits",
     [](const std::string&) { return LineReply(WithChecksum(Lower("713C5A000A0B"))); }, 0, 0x0A0B},
    {"NoiseBeforeStart",
     [](const std::string& c) { return "\xFE\x55\xFF" + Reply(c, "00", "0A0B"); }, 0, 0x0A0B},
    {"WrongTag", [](const std::string&) { return LineReply(WithChecksum("713C5B000A0B")); }, 3, -1},
    {"WrongSource", [](const std::string&) { return LineReply(WithChecksum("713D5A000A0B")); }, 3,
     -1},
    {"WrongDestination", [](const std::string&) { return LineReply(WithChecksum("723C5A000A0B")); },
     3, -1},
    {"ChecksumOffByOneBit",
     [](const std::string&) {
         const std::string t = "713C5A000A0B";
         return LineReply(t + Hex2(Checksum(t) ^ 0x01));
     },
     3, 0x0A0B},
    {"EndByteNot01",
     [](const std::string& c) {
         std::string r = Reply(c, "00", "0A0B");
         r.back() = '\x02';
         return r;
     },
     3, 0x0A0B},
    {"StatusLeavesFieldsUnread", [](const std::string& c) { return Reply(c, "05", "0A0B"); }, 5,
     -1},
    {"ShortReply",
     [](const std::string&) {
         return std::string("\xFF\x00"
                            "713C5A000A",
                            12);
     },
     3, -1},
    {"FieldNotHex", [](const std::string& c) { return Reply(c, "00", "0G0B"); }, 3, -1},
};

class ReplyCheckTest : public ::testing::TestWithParam<std::tuple<Wire, ReplyCase>> {};

TEST_P(ReplyCheckTest, GivesItsResult) {
    auto [wire, c] = GetParam();
    FakeInstrument line(wire);
    ASSERT_EQ(line.error(), "");
    int type = -1;
    NextTagIs(0x5A);
    int result = line.exchange(c.reply, [&] { return Orlix_PrzedstawSie(0x3C, &type); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(line.text, commandText(0x3C, 0x71, 0x5A, 0x03)); // upper-case digits go out
    EXPECT_EQ(type, c.type);
}

INSTANTIATE_TEST_SUITE_P(Replies, ReplyCheckTest,
                         ::testing::Combine(::testing::Values(Wire::Pty, Wire::Tcp),
                                            ::testing::ValuesIn(kReplyCases)),
                         [](const auto& info) {
                             return WireName(std::get<0>(info.param)) +
                                    std::get<1>(info.param).name;
                         });

// A serial line that stays silent costs one time-out; over the relay the missing answer
// already fails the send of the end byte.
TEST_P(FrameTest, NoAnswerIsNoReplyOnSerialAndSendErrorOverRelay) {
    FakeInstrument line(GetParam());
    ASSERT_EQ(line.error(), "");
    int type = -1;
    int result = line.exchange([](const std::string&) { return std::string(); },
                               [&] { return Orlix_PrzedstawSie(5, &type); });
    EXPECT_EQ(result, GetParam() == Wire::Pty ? ORLIX_NO_REPLY : ORLIX_SEND_ERROR);
}

// Leftovers of a failed exchange are flushed away by the next command.
TEST_P(FrameTest, NextCommandRecoversAfterAStatusReply) {
    FakeInstrument line(GetParam());
    ASSERT_EQ(line.error(), "");
    int type = -1;
    EXPECT_EQ(line.exchange([](const std::string& c) { return Reply(c, "07", "FFFF"); },
                            [&] { return Orlix_PrzedstawSie(5, &type); }),
              7);
    EXPECT_EQ(line.exchange([](const std::string& c) { return Reply(c, "00", "0123"); },
                            [&] { return Orlix_PrzedstawSie(5, &type); }),
              0);
    EXPECT_EQ(type, 0x0123);
}

INSTANTIATE_TEST_SUITE_P(Wires, FrameTest, ::testing::Values(Wire::Pty, Wire::Tcp),
                         [](const auto& info) { return WireName(info.param); });

// Two-wire bus: the line returns every byte the PC sends.
TEST(FrameEcho, EchoLineFoundAtOpenIsConsumed) {
    FakeInstrument line(Wire::Pty, /*echoLine=*/true);
    ASSERT_EQ(line.error(), "");
    ASSERT_EQ(Orlix_JestEcho, 1);
    NextTagIs(0x33);
    int result = line.exchange([](const std::string& c) { return Reply(c, "00"); },
                               [] { return Orlix_ZapNumerSeryjny(9, "AB12CD34"); });
    EXPECT_EQ(result, ORLIX_OK);
    EXPECT_EQ(line.text, commandText(9, 0x71, 0x33, 0x07, "AB12CD34"));
}

std::string EchoOf(const std::string& command) {
    return lineCommand(command);
}

TEST(FrameEcho, UnexpectedEchoBeforeTheReplyIsSkipped) {
    FakeInstrument line(Wire::Pty);
    ASSERT_EQ(line.error(), "");
    char serial[9] = "";
    int result =
        line.exchange([](const std::string& c) { return EchoOf(c) + Reply(c, "00", "XY345678"); },
                      [&] { return Orlix_PodNumerSeryjny(9, serial); });
    EXPECT_EQ(result, ORLIX_OK);
    EXPECT_STREQ(serial, "XY345678");
}

TEST(FrameEcho, UnexpectedEchoThatDiffersIsABadReply) {
    FakeInstrument line(Wire::Pty);
    ASSERT_EQ(line.error(), "");
    char serial[9] = "";
    int result = line.exchange(
        [](const std::string& c) {
            std::string echo = c;
            echo[5] ^= 0x01;
            return EchoOf(echo) + Reply(c, "00", "XY345678");
        },
        [&] { return Orlix_PodNumerSeryjny(9, serial); });
    EXPECT_EQ(result, ORLIX_NO_REPLY);
}

// A line that keeps delivering bytes but never a 0x00 start byte: the reader gives up
// after its bound instead of reading for as long as the bytes keep coming.
TEST(FrameNoise, WaitForTheStartByteIsBounded) {
    FakeInstrument line(Wire::Pty);
    ASSERT_EQ(line.error(), "");
    const std::size_t cap = 512 << 10;
    std::size_t written = 0;
    int type = -1;
    int result =
        line.exchangeNoise(cap, &written, true, [&] { return Orlix_PrzedstawSie(5, &type); });
    EXPECT_EQ(result, ORLIX_NO_REPLY);
    EXPECT_LT(written, cap) << written;
}

TEST(FrameNoise, WaitForTheEchoedPreambleIsBounded) {
    FakeInstrument line(Wire::Pty);
    ASSERT_EQ(line.error(), "");
    Orlix_JestEcho = 1;
    const std::size_t cap = 512 << 10;
    std::size_t written = 0;
    int type = -1;
    int result =
        line.exchangeNoise(cap, &written, false, [&] { return Orlix_PrzedstawSie(5, &type); });
    Orlix_JestEcho = 0;
    EXPECT_EQ(result, ORLIX_NO_REPLY);
    EXPECT_LT(written, cap) << written;
}

// The parts of the frame on their own, as the binary and subordinate commands call them.
TEST(FrameParts, BuildTextAndChecksumInPlace) {
    FakeInstrument line(Wire::Pty);
    ASSERT_EQ(line.error(), "");
    char text[ORLIX_TEXT_SIZE];
    line.exchange([](const std::string&) { return std::string(); },
                  [&] {
                      EXPECT_EQ(Orlix_UtworzIWyslijStalaCzesc1Rozkazu(0xAB, 0x1FE, 0x8C, text), 0);
                      EXPECT_STREQ(text, "AB71FE8C");
                      std::strcat(text, "c0");
                      Orlix_ComWrt("c0", 2);
                      EXPECT_EQ(Orlix_UtworzIWyslijStalaCzesc2Rozkazu(text), 0);
                      return Orlix_ComWrtByte(0x01);
                  });
    EXPECT_EQ(line.text, WithChecksum("AB71FE8Cc0"));
    EXPECT_STREQ(text, WithChecksum("AB71FE8Cc0").c_str());
}

} // namespace
