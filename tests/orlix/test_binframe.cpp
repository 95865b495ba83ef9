// The binary frame (password, NOP, I/O) and the text-frame services beside it (restart
// code, subordinate devices, upgrade loader): the bytes each sends and what it makes of its
// answer, over a pseudo-terminal with and without echo, over the relay and on a scripted
// line.

#include "orlix/link/config.h"
#include "orlix/services/io.h"
#include "orlix/services/loader.h"
#include "orlix/services/password.h"
#include "orlix/services/subdevices.h"
#include "orlix/test_frame_line.h"
#include "platform/utility.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Each int is cast to char, so values up to 0xFF come out as raw bytes whatever the sign of char.
// For example, Bytes({0, 5, 0x82, 1}) is the four-byte answer to a data-less command for address
// 5.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes)
        s += static_cast<char>(b);
    return s;
}

// A binary answer on the line: two preamble bytes that the reader skips, then the frame.
std::string BinaryAnswer(const std::string& frame) {
    return Bytes({0xFF, 0xFF}) + frame;
}

// One way of reaching the instrument: the wire, and whether that line echoes.
struct LineKind {
    Wire wire;
    bool echo;
};
// Five kinds, and echo is paired only with the pty and scripted wires, never with the relay. So
// each parameterised test below runs five times for every case.
const LineKind kLines[] = {{Wire::Pty, false},
                           {Wire::Pty, true},
                           {Wire::Tcp, false},
                           {Wire::Scripted, false},
                           {Wire::Scripted, true}};
// The wire's name, with Echo added for an echoing line, so the two pty kinds and the two scripted
// kinds get different test names.
std::string LineName(const LineKind& k) {
    return WireName(k.wire) + (k.echo ? "Echo" : "");
}

void PrintTo(const LineKind& k, std::ostream* os) {
    *os << LineName(k);
}

// Cells filled by the read commands. The lambdas in kBinaryCases are captureless so they can
// become plain function pointers, and so they reach this buffer as a global.
unsigned char g_cells[16];

// One binary-frame command: the bytes after FF FF 00 up to the end byte, and its answer.
struct BinaryCase {
    const char* name;
    // A plain function pointer, so every run lambda in the table has to be captureless.
    int (*run)();
    std::string request; // addr | code | data | length byte
    std::string answer;  // from 00 to 01
    // The expected return code: 0 when the answer matches, and 3 in each table case where the
    // answer is wrong in any part or missing.
    int result;
    const char* cells; // the read cells afterwards, as hex ("" not checked)
};

// The request's last byte is 0x83 plus its count of data characters: NOP gives 0x83, "010002"
// gives 0x89 and the nine-character password gives 0x8C. The answer's length byte is 0x82 plus its
// own count ("12ab" gives 0x86). An answer with a length byte one off, a wrong address or an end
// byte other than 01 gives 3. With a wrong length byte, the two cells read are still expected to
// hold 12 AB.
const BinaryCase kBinaryCases[] = {
    {"Nop", [] { return Orlix_NOP(5); }, Bytes({0x05, 0x48, 0x83}), Bytes({0, 5, 0x82, 1}), 0, ""},
    {"KasujHasloHighAddress", [] { return Orlix_KasujHaslo(200); }, Bytes({0xC8, 0x45, 0x83}),
     Bytes({0, 0xC8, 0x82, 1}), 0, ""},
    {"PodajeHaslo", [] { return Orlix_PodajeHaslo(5); },
     Bytes({0x05, 0x44}) + "PlumeKavi" + Bytes({0x8C}), Bytes({0, 5, 0x82, 1}), 0, ""},
    {"PodWeWy", [] { return Orlix_PodWeWy(5, 0x0100, 2, g_cells); },
     Bytes({0x05, 0x46}) + "010002" + Bytes({0x89}), Bytes({0, 5}) + "12ab" + Bytes({0x86, 1}), 0,
     "12AB"},
    {"PodWeWyWrongLengthKeepsCells", [] { return Orlix_PodWeWy(5, 0x0100, 2, g_cells); },
     Bytes({0x05, 0x46}) + "010002" + Bytes({0x89}), Bytes({0, 5}) + "12AB" + Bytes({0x85, 1}), 3,
     "12AB"},
    {"ZapWeWy",
     [] {
         static const unsigned char data[] = {0x12, 0x34};
         // Start 0x0100 and count 2 go out as four and two hex digits, and each data byte as two
         // more: "0100021234" is ten characters, so the length byte is 0x8D.
         return Orlix_ZapWeWy(5, 0x0100, 2, data);
     },
     Bytes({0x05, 0x47}) + "0100021234" + Bytes({0x8D}), Bytes({0, 5, 0x82, 1}), 0, ""},
    {"WrongAddress", [] { return Orlix_NOP(5); }, Bytes({0x05, 0x48, 0x83}), Bytes({0, 6, 0x82, 1}),
     3, ""},
    {"WrongLengthByte", [] { return Orlix_NOP(5); }, Bytes({0x05, 0x48, 0x83}),
     Bytes({0, 5, 0x83, 1}), 3, ""},
    {"WrongEndByte", [] { return Orlix_NOP(5); }, Bytes({0x05, 0x48, 0x83}), Bytes({0, 5, 0x82, 2}),
     3, ""},
    {"Silence", [] { return Orlix_KasujHaslo(5); }, Bytes({0x05, 0x45, 0x83}), "", 3, ""},
};

void PrintTo(const BinaryCase& c, std::ostream* os) {
    *os << c.name;
}

// The first count cells, as two hex digits each. The expectations are upper case even where the
// answer sent lower-case digits ("12ab").
std::string CellsHex(int count) {
    std::string s;
    for (int i = 0; i < count; ++i)
        s += Hex2(g_cells[i]);
    return s;
}

class BinaryFrameTest : public ::testing::TestWithParam<std::tuple<LineKind, BinaryCase>> {};

TEST_P(BinaryFrameTest, SendsTheFrameAndChecksTheAnswer) {
    auto [kind, c] = GetParam();
    FakeInstrument line(kind.wire, kind.echo);
    ASSERT_EQ(line.error(), "");
    // The connector number is global state that the commands check (NOP is refused above 4), so
    // each case sets it to 1 first.
    NrZlaczaRS = 1;
    // Cleared so that the cell check sees only what this run stored.
    std::memset(g_cells, 0, sizeof g_cells);
    // An empty answer stands for silence: the line then gives back nothing, not even the FF FF
    // preamble.
    const std::string answer = c.answer.empty() ? "" : BinaryAnswer(c.answer);
    int result = line.exchange([&](const std::string&) { return answer; }, c.run);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(line.text, c.request); // the relay payload, or the bytes between 00 and 01
    // On the relay only the payload is seen. On the pty and scripted wires the whole frame must
    // have gone out: FF FF 00, the request and the end byte 01.
    if (kind.wire != Wire::Tcp) {
        EXPECT_EQ(line.wire, Bytes({0xFF, 0xFF, 0x00}) + c.request + Bytes({0x01}));
    }
    if (*c.cells) {
        // Every checked case reads two cells, so only the first two are compared.
        EXPECT_EQ(CellsHex(2), c.cells);
    }
}

// Five line kinds by ten cases makes fifty tests, each named by the line name followed by the case
// name.
INSTANTIATE_TEST_SUITE_P(Commands, BinaryFrameTest,
                         ::testing::Combine(::testing::ValuesIn(kLines),
                                            ::testing::ValuesIn(kBinaryCases)),
                         [](const auto& info) {
                             return LineName(std::get<0>(info.param)) +
                                    std::get<1>(info.param).name;
                         });

TEST(BinaryFrame, BadArgumentsSendNothing) {
    FakeInstrument line(Wire::Scripted);
    ASSERT_EQ(line.error(), "");
    // Large enough for the 256-cell count, even though that count is refused.
    unsigned char cells[300] = {};
    NrZlaczaRS = 1;
    EXPECT_EQ(Orlix_NOP(1), ORLIX_BAD_ARGUMENT);
    EXPECT_EQ(Orlix_KasujHaslo(0), ORLIX_BAD_ARGUMENT);
    EXPECT_EQ(Orlix_PodajeHaslo(1), ORLIX_BAD_ARGUMENT);
    // Address 1 is refused for reads just as for NOP and the password, while 5 and 200 pass in the
    // table cases.
    EXPECT_EQ(Orlix_PodWeWy(1, 0, 1, cells), ORLIX_BAD_ARGUMENT);
    // Counts must lie in 1..255, so 0 and 256 are both refused.
    EXPECT_EQ(Orlix_PodWeWy(5, 0, 0, cells), ORLIX_BAD_ARGUMENT);
    EXPECT_EQ(Orlix_PodWeWy(5, 0, 256, cells), ORLIX_BAD_ARGUMENT);
    // A start below 0 or above 0xFFFF (65536 for the write) is refused before anything is framed.
    EXPECT_EQ(Orlix_PodWeWy(5, -1, 1, cells), ORLIX_BAD_ARGUMENT);
    EXPECT_EQ(Orlix_ZapWeWy(5, 65536, 1, cells), ORLIX_BAD_ARGUMENT);
    NrZlaczaRS = 5; // NOP is refused on a connector above 4 whatever the address
    EXPECT_EQ(Orlix_NOP(5), ORLIX_BAD_ARGUMENT);
    // Set back to 1 because the global outlives this test.
    NrZlaczaRS = 1;
    // This holds only if every refusal came before the line was touched.
    EXPECT_TRUE(line.sentNothing());
}

TEST(BinaryFrame, PasswordFromTheEnvironment) {
    FakeInstrument line(Wire::Scripted);
    ASSERT_EQ(line.error(), "");
    // Nine characters, so the length byte is again 0x83 + 9 = 0x8C.
    setenv("ORLIX_HASLO", "Other1234", 1);
    int result = line.exchange(
        [](const std::string&) {
            return Bytes({0, 5, 0x82, 1});
        },
        [] { return Orlix_PodajeHaslo(5); });
    EXPECT_EQ(result, ORLIX_OK);
    EXPECT_EQ(line.text, Bytes({0x05, 0x44}) + "Other1234" + Bytes({0x8C}));
    setenv("ORLIX_HASLO", "short", 1);
    // Five characters are refused without a send, so this call needs no responder.
    EXPECT_EQ(Orlix_PodajeHaslo(5), ORLIX_BAD_ARGUMENT);
    // Removed so that later tests fall back to the built-in password.
    unsetenv("ORLIX_HASLO");
}

// A read of more than 62 cells expects a length byte beyond 0xFE: it can never match.
TEST(BinaryFrame, ReadOfMoreThan62CellsEndsWith3) {
    FakeInstrument line(Wire::Scripted);
    ASSERT_EQ(line.error(), "");
    unsigned char cells[63];
    std::string answer =
        Bytes({0, 5}) + std::string(126, '0') + Bytes({0x00, 1}); // 0x82 + 126, cut to 8 bits
    int result = line.exchange([&](const std::string&) { return answer; },
                               [&] { return Orlix_PodWeWy(5, 0, 63, cells); });
    EXPECT_EQ(result, ORLIX_NO_REPLY);
}

// A line that never sends 00 does not hold the command: the skip ends at the reply's
// deadline (the 0.3 s time-out and the wire time of the longest reply), however fast the
// noise comes.
TEST(BinaryFrame, EndlessNoiseEndsWith3ByTheDeadline) {
    // Noise that starts before the request and noise that starts only after it must both end by
    // the same deadline.
    for (bool afterRequest : {false, true}) {
        FakeInstrument line(Wire::Pty);
        ASSERT_EQ(line.error(), "");
        std::size_t written = 0;
        double start = Timer();
        // SIZE_MAX asks for noise without end, and the command must still return.
        int result = line.exchangeNoise(SIZE_MAX, &written, afterRequest,
                                        [] { return Orlix_KasujHaslo(5); });
        EXPECT_EQ(result, ORLIX_NO_REPLY) << afterRequest;
        // Well above the 0.3 s time-out plus the wire time, yet short enough to catch a skip that
        // never ends.
        EXPECT_LT(Timer() - start, 1.5) << afterRequest;
    }
}

// For processors 1 and 3 the rows fit one bit per cause, named from the high bit down: 0x10 JTAG,
// 0x08 WatchDog, 0x04 Brown-Out, 0x02 External input, 0x01 Power On Reset. So 0x09 gives WatchDog
// and Power On Reset. The code 0x00, and any code with a bit above 0x10 (0x20, 0xE0), gives one
// fixed text. Processor 2 gives another text whatever the code, and processors outside 1..3 give a
// third.
TEST(RestartCode, TextsByCodeAndProcessor) {
    struct Row {
        int code, processor;
        const char* text;
    } rows[] = {
        {0x09, 1, "WatchDog, Power On Reset"},
        {0x1F, 3, "JTAG, WatchDog, Brown-Out, External input, Power On Reset"},
        {0x06, 3, "Brown-Out, External input"},
        {0x10, 1, "JTAG"},
        {0x20, 1, "przyczyna nieznana"},
        {0x00, 3, "przyczyna nieznana"},
        {0xE0, 1, "przyczyna nieznana"},
        {0x1F, 2, "funkcja jeszcze nie rozpisana"},
        {0x00, 2, "funkcja jeszcze nie rozpisana"},
        {0x01, 0, "nieznany typ procesora"},
        {0x01, 4, "nieznany typ procesora"},
        {0x01, -1, "nieznany typ procesora"},
    };
    for (const Row& r : rows) {
        char text[58];
        // Filled with x, so the comparison passes only if the function writes its own terminating
        // zero.
        std::memset(text, 'x', sizeof text);
        Orlix_ZamienKodRestartuDoTekstu(static_cast<unsigned char>(r.code), r.processor, text);
        EXPECT_STREQ(text, r.text) << r.code << " " << r.processor;
    }
    char text[58];
    // All five causes make the longest text, 57 characters, which with its terminator fills the
    // 58-byte buffer exactly.
    Orlix_ZamienKodRestartuDoTekstu(0x1F, 1, text);
    EXPECT_EQ(std::strlen(text), 57u);
}

// Text-frame services: code, request fields, reply fields and what is stored.
struct Outputs {
    // The outputs are global so that the captureless lambdas of kTextCases can both fill and check
    // them.
    unsigned char code, first, second;
    int number, third, fourth;
    char text[16];
} out;

// code is the service code in the command text. request and reply are the hex fields after it in
// each direction, and check says whether the decoded reply was stored.
struct TextCase {
    const char* name;
    int (*run)();
    int code;
    const char* request;
    const char* reply;
    bool (*check)();
};

// Every good reply here has status 00. ZapiszBuforLow16Bits shows that the address keeps only its
// low 16 bits: 0x12345 goes out as "2345".
const TextCase kTextCases[] = {
    {"PodKodRestartu", [] { return Orlix_PodKodRestartu(5, &out.code); }, 0x0F, "", "09",
     [] { return out.code == 9; }},
    {"PodIleUrzadPodrzed", [] { return Orlix_PodIleUrzadPodrzed(5, &out.number); }, 0x0D, "", "FF",
     [] { return out.number == 255; }},
    {"PodIlnfoOUrzadPodrzed",
     [] {
         // The reply "010201000203Pump-007" splits as follows: 01 and 02 into the two bytes, 0100
         // = 256 and 0203 = 515 into the two ints, and the rest into the text.
         return Orlix_PodIlnfoOUrzadPodrzed(5, 3, &out.first, &out.second, &out.third, &out.fourth,
                                            out.text);
     },
     0x0E, "03", "010201000203Pump-007",
     [] {
         return out.first == 1 && out.second == 2 && out.third == 256 && out.fourth == 515 &&
                std::strcmp(out.text, "Pump-007") == 0;
     }},
    {"UruchomUpgradeLoaderL2", [] { return Orlix_UruchomUpgradeLoaderL2(5); }, 0x10, "", "",
     [] { return true; }},
    {"ZamknijUpgradeLoaderL2", [] { return Orlix_ZamknijUpgradeLoaderL2(5); }, 0x11, "", "",
     [] { return true; }},
    {"ZapiszDoBufora",
     [] {
         static const unsigned char data[] = {0x01, 0x02, 0xFF};
         // Address 0x0040 and count 3 go out as "004003", then the bytes as "0102FF". With count 0
         // and no data, only "004000" is sent.
         return Orlix_ZapiszDoBuforaPamieciFLASHUL2(5, 0x0040, 3, data);
     },
     0x12, "0040030102FF", "", [] { return true; }},
    {"ZapiszDoBuforaNothing",
     [] { return Orlix_ZapiszDoBuforaPamieciFLASHUL2(5, 0x40, 0, nullptr); }, 0x12, "004000", "",
     [] { return true; }},
    {"ZapiszBuforLow16Bits", [] { return Orlix_ZapiszBuforDoPamieciFLASHUL2(5, 0x12345); }, 0x13,
     "2345", "", [] { return true; }},
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class TextServiceTest : public ::testing::TestWithParam<std::tuple<LineKind, TextCase>> {};

TEST_P(TextServiceTest, SendsItsFieldsAndDecodesItsReply) {
    auto [kind, c] = GetParam();
    FakeInstrument line(kind.wire, kind.echo);
    ASSERT_EQ(line.error(), "");
    // Cleared so that a check cannot pass on values left by an earlier case.
    std::memset(&out, 0, sizeof out);
    const std::string fields = c.reply;
    // Fixes the tag of the next command, so that the expected command text can be built.
    NextTagIs(0x5A);
    int result =
        line.exchange([&](const std::string& cmd) { return Reply(cmd, "00", fields); }, c.run);
    EXPECT_EQ(result, ORLIX_OK);
    // Built from address 5, 0x71, the tag, the service code and the request fields.
    EXPECT_EQ(line.text, commandText(5, 0x71, 0x5A, c.code, c.request));
    EXPECT_TRUE(c.check());
    // Any status the instrument answers with is the result.
    NextTagIs(0x5B);
    result = line.exchange([&](const std::string& cmd) { return Reply(cmd, "07"); }, c.run);
    EXPECT_EQ(result, 7);
}

// Five line kinds by eight services makes forty tests.
INSTANTIATE_TEST_SUITE_P(Commands, TextServiceTest,
                         ::testing::Combine(::testing::ValuesIn(kLines),
                                            ::testing::ValuesIn(kTextCases)),
                         [](const auto& info) {
                             return LineName(std::get<0>(info.param)) +
                                    std::get<1>(info.param).name;
                         });

TEST(SubordinateDevices, InfoCutAfterTheFourthValueKeepsThem) {
    FakeInstrument line(Wire::Pty);
    ASSERT_EQ(line.error(), "");
    std::memset(&out, 0, sizeof out);
    NextTagIs(0x20);
    // After the FF 00 preamble the text holds 71, address 05, tag 20, status 00 and the four
    // values. It then stops, with no name, checksum or end byte.
    int result = line.exchange(
        [](const std::string&) { return std::string("\xFF\x00", 2) + "71052000010201000203"; },
        [] {
            return Orlix_PodIlnfoOUrzadPodrzed(5, 3, &out.first, &out.second, &out.third,
                                               &out.fourth, out.text);
        });
    // The reply is incomplete, yet the four values decoded before the cut are expected to stay
    // stored.
    EXPECT_EQ(result, ORLIX_NO_REPLY);
    EXPECT_EQ(out.first, 1);
    EXPECT_EQ(out.second, 2);
    EXPECT_EQ(out.third, 256);
    EXPECT_EQ(out.fourth, 515);
}

// The upgrade loader answers with a text holding an O and later a K, no frame.
class UpgradeLoaderTest : public ::testing::TestWithParam<LineKind> {};

TEST_P(UpgradeLoaderTest, WaitsForOThenK) {
    FakeInstrument line(GetParam().wire, GetParam().echo);
    ASSERT_EQ(line.error(), "");
    NextTagIs(0x33);
    // O is the third character and K comes after it, so the service ends with success.
    int result = line.exchange([](const std::string&) { return std::string("abOcdK"); },
                               [] { return Orlix_UruchomUpgradeLoader(5); });
    EXPECT_EQ(result, ORLIX_OK);
    // The request carries service code 0x0C and no fields.
    EXPECT_EQ(line.text, commandText(5, 0x71, 0x33, 0x0C));
    // K before O: reading goes on after the O until the answer ends. The answer fills the
    // relay's receive buffer, so nothing of an earlier answer is read after it.
    const std::string ko = "KO" + std::string(1020, 'x');
    result = line.exchange([&](const std::string&) { return ko; },
                           [] { return Orlix_UruchomUpgradeLoader(5); });
    EXPECT_EQ(result, ORLIX_NO_REPLY);
}

// One test for each of the five line kinds.
INSTANTIATE_TEST_SUITE_P(Lines, UpgradeLoaderTest, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return LineName(info.param); });

} // namespace
