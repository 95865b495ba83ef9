// The text frame over a real pseudo-terminal, a real loopback relay connection and a
// scripted line in the process: exact bytes of a command, and every check the reply reader
// makes.

#include "orlix/link/config.h"
#include "orlix/services/identify.h"
#include "orlix/services/params.h"
#include "orlix/test_frame_line.h"
#include "platform/utility.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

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
    const std::string command("\xFF\xFF\x00"
                              "0571140305"
                              "\x01",
                              14);
    EXPECT_EQ(line.wire, GetParam() == Wire::Tcp ? "b000A0571140305" : command);
    // A serial line without echo gets the whole command in one write.
    if (GetParam() == Wire::Scripted) {
        EXPECT_EQ(line.writes, std::vector<std::string>{command});
    }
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

void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.name;
}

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
                         ::testing::Combine(AllWires(), ::testing::ValuesIn(kReplyCases)),
                         WireCaseName());

// A serial line that stays silent costs one time-out; over the relay the missing answer
// already fails the send of the end byte.
TEST_P(FrameTest, NoAnswerIsNoReplyOnSerialAndSendErrorOverRelay) {
    FakeInstrument line(GetParam());
    ASSERT_EQ(line.error(), "");
    int type = -1;
    int result = line.exchange([](const std::string&) { return std::string(); },
                               [&] { return Orlix_PrzedstawSie(5, &type); });
    EXPECT_EQ(result, GetParam() == Wire::Tcp ? ORLIX_SEND_ERROR : ORLIX_NO_REPLY);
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

INSTANTIATE_TEST_SUITE_P(Wires, FrameTest, ::testing::Values(Wire::Pty, Wire::Tcp, Wire::Scripted),
                         WireParamName());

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

// On an echoing line each piece is written, and its echo read back, one after another.
TEST(FrameEcho, EchoLineGetsTheCommandPieceByPiece) {
    FakeInstrument line(Wire::Scripted, /*echoLine=*/true);
    ASSERT_EQ(line.error(), "");
    ASSERT_EQ(Orlix_JestEcho, 1);
    NextTagIs(0x33);
    int result = line.exchange([](const std::string& c) { return Reply(c, "00"); },
                               [] { return Orlix_ZapNumerSeryjny(9, "AB12CD34"); });
    EXPECT_EQ(result, ORLIX_OK);
    const std::string text = commandText(9, 0x71, 0x33, 0x07, "AB12CD34");
    const std::vector<std::string> pieces = {
        "\xFF",          "\xFF", std::string(1, '\0'), text.substr(0, 8), "AB12CD34",
        text.substr(16), "\x01"};
    EXPECT_EQ(line.writes, pieces);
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

// A line that keeps delivering bytes but never a 0x00 start byte: the reader gives up at
// the reply's deadline (the 0.3 s time-out and the wire time of the frames) instead of
// reading for as long as the bytes keep coming.
TEST(FrameNoise, WaitForTheStartByteEndsAtTheDeadline) {
    FakeInstrument line(Wire::Pty);
    ASSERT_EQ(line.error(), "");
    std::size_t written = 0;
    int type = -1;
    double start = Timer();
    int result =
        line.exchangeNoise(SIZE_MAX, &written, true, [&] { return Orlix_PrzedstawSie(5, &type); });
    EXPECT_EQ(result, ORLIX_NO_REPLY);
    EXPECT_LT(Timer() - start, 1.5);
}

TEST(FrameNoise, WaitForTheEchoedPreambleEndsAtTheDeadline) {
    FakeInstrument line(Wire::Pty);
    ASSERT_EQ(line.error(), "");
    Orlix_JestEcho = 1;
    std::size_t written = 0;
    int type = -1;
    double start = Timer();
    int result =
        line.exchangeNoise(SIZE_MAX, &written, false, [&] { return Orlix_PrzedstawSie(5, &type); });
    Orlix_JestEcho = 0;
    EXPECT_EQ(result, ORLIX_NO_REPLY);
    EXPECT_LT(Timer() - start, 1.5);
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

// The link keeps the status of the last reply beside its error state, so that a status of
// 3 can be told from a missing or bad reply, which gives the same result.
struct StatusCase {
    const char* name;
    std::string (*reply)(const std::string& command);
    int result;
    int status;    // Orlix_StatusOdpowiedzi afterwards
    bool isStatus; // Orlix_WynikJestStatusem(result)
};

const StatusCase kStatusCases[] = {
    {"Success", [](const std::string& c) { return Reply(c, "00", "0100"); }, 0, 0, false},
    {"Status3", [](const std::string& c) { return Reply(c, "03"); }, 3, 3, true},
    {"Status2", [](const std::string& c) { return Reply(c, "02"); }, 2, 2, true},
    {"Status1", [](const std::string& c) { return Reply(c, "01"); }, 1, 1, true},
    {"StatusFF", [](const std::string& c) { return Reply(c, "FF"); }, 255, 255, true},
    {"NoAnswer", [](const std::string&) { return std::string(); }, 3, ORLIX_STATUS_NONE, false},
    {"WrongTag", [](const std::string&) { return LineReply(WithChecksum("71055B000100")); }, 3,
     ORLIX_STATUS_NONE, false},
    {"BadChecksumAfterStatus0",
     [](const std::string& c) {
         std::string r = Reply(c, "00", "0100");
         r[r.size() - 2] ^= 0x01;
         return r;
     },
     3, 0, false},
};

void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplyStatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ReplyStatusTest, TellsTheInstrumentsStatusFromTheLibrarysCodes) {
    const StatusCase& c = GetParam();
    FakeInstrument line(Wire::Scripted);
    ASSERT_EQ(line.error(), "");
    // A status left over from an earlier exchange must not leak into this one.
    line.exchange([](const std::string& cmd) { return Reply(cmd, "03"); },
                  [] { return Orlix_ZapNumerSeryjny(5, "12345678"); });
    int type = -1;
    NextTagIs(0x5A);
    int result = line.exchange(c.reply, [&] { return Orlix_PrzedstawSie(5, &type); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Orlix_StatusOdpowiedzi, c.status);
    EXPECT_EQ(Orlix_WynikJestStatusem(result), c.isStatus);
}

INSTANTIATE_TEST_SUITE_P(Replies, ReplyStatusTest, ::testing::ValuesIn(kStatusCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ResultText, EveryCodeHasAText) {
    EXPECT_STREQ(Orlix_TekstWyniku(ORLIX_CODE_RESULT, ORLIX_BAD_ARGUMENT), "bad argument");
    EXPECT_STREQ(Orlix_TekstWyniku(ORLIX_CODE_RESULT, ORLIX_SEND_ERROR),
                 "transport error while sending");
    EXPECT_STREQ(Orlix_TekstWyniku(ORLIX_CODE_RESULT, ORLIX_NO_REPLY), "no reply or a bad reply");
    EXPECT_STREQ(Orlix_TekstWyniku(ORLIX_CODE_RESULT, ORLIX_CANCELLED), "cancelled by the user");
    EXPECT_STREQ(Orlix_TekstWyniku(ORLIX_CODE_LINK_ERROR, ORLIX_ERR_TIMEOUT), "time-out");
    EXPECT_STREQ(Orlix_TekstWyniku(ORLIX_CODE_LINK_ERROR, 5), "error reported by the TCP relay");
    EXPECT_STREQ(Orlix_TekstWyniku(ORLIX_CODE_LINK_ERROR, -3), "serial port not open");
    EXPECT_STREQ(Orlix_TekstWyniku(ORLIX_CODE_STATUS, ORLIX_STATUS_NONE), "no reply header");
    for (int code = -200; code <= 300; ++code)
        for (OrlixCodeFamily f : {ORLIX_CODE_RESULT, ORLIX_CODE_LINK_ERROR, ORLIX_CODE_STATUS})
            ASSERT_NE(Orlix_TekstWyniku(f, code), nullptr) << f << " " << code;
}

// The open link runs on the settings it was opened with: changing the settings, or reading
// the configuration file again, only prepares the next open.
void RedirectTheSettings() {
    std::string dir = std::string(std::getenv("ORLIX_PREFIX")) + "/c";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/Orlix.Kfg") << "#TypLacza PolaczeniePrzezOrlixTCP\n#NrIdProg 5\n"
                                      << "#NrZlaczaRS 4\n#CzasOczekiwaniaRS 5\n"
                                      << "#NazwaServeraOrlixTCP 192.0.2.1\n#NrPortuTCP 7\n";
    ASSERT_EQ(Orlix_OdczytajZbiorKonfig(), 0);
    ASSERT_EQ(TypLacza, ORLIX_LINK_TCP);
    ASSERT_EQ(NrIdProg, 5);
}

class OpenLinkTest : public ::testing::TestWithParam<Wire> {};

TEST_P(OpenLinkTest, KeepsItsSettingsWhileTheGlobalsChange) {
    FakeInstrument line(GetParam());
    ASSERT_EQ(line.error(), "");
    const OrlixLinkSettings before = *Orlix_UstawieniaLacza();
    RedirectTheSettings();
    NextTagIs(0x14);
    int type = -1;
    int result =
        line.exchange([](const std::string&) { return LineReply(WithChecksum("710514000100")); },
                      [&] { return Orlix_PrzedstawSie(5, &type); });
    EXPECT_EQ(result, ORLIX_OK);
    EXPECT_EQ(line.text, "0571140305"); // still from address 71, still on the same line
    EXPECT_EQ(type, 256);
    const OrlixLinkSettings& now = *Orlix_UstawieniaLacza();
    EXPECT_EQ(now.type, before.type);
    EXPECT_EQ(now.port, before.port);
    EXPECT_EQ(now.ownAddress, 0x71);
    EXPECT_EQ(now.timeout, before.timeout);
    EXPECT_EQ(now.tcpPort, before.tcpPort);
    EXPECT_STREQ(now.host, before.host);
}

INSTANTIATE_TEST_SUITE_P(Wires, OpenLinkTest,
                         ::testing::Values(Wire::Pty, Wire::Tcp, Wire::Scripted), WireParamName());

// Restoring the time-out goes back to the link's own, not to what the globals say now.
TEST(OpenLink, RestoresItsOwnTimeOut) {
    FakeInstrument line(Wire::Pty); // opened with 0.3 s
    ASSERT_EQ(line.error(), "");
    CzasOczekiwaniaRS = 5.0;
    ASSERT_EQ(Orlix_ZmienCzasOczekiwania(0.05), 0);
    ASSERT_EQ(Orlix_PrzywrocCzasOczekiwania(), 0);
    double start = Timer();
    Orlix_ComRdByte();
    double waited = Timer() - start;
    EXPECT_EQ(Orlix_BladLacza, ORLIX_ERR_TIMEOUT);
    EXPECT_GE(waited, 0.3);
    EXPECT_LT(waited, 4.0);
}

} // namespace
