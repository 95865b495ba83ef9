// The modem's AT functions over a real pseudo-terminal against a scripted modem: the exact
// command bytes of each, their argument ranges, how replies are judged and read, and that
// an exchange ends with the modem's final line rather than at its time-out.
#include "orlix/modem/at_reply.h"
#include "orlix/modem/modem.h"
#include "test_modem_peer.h"

#include "platform/rs232.h"
#include "platform/utility.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

class ModemAt : public ::testing::Test {
  protected:
    // The modem globals are shared by every test, so each test starts from a 0.3 s time-out, no
    // echo and '+' as the escape character. The scripted modem answers every command with a
    // verbose OK unless a test replaces the script.
    void SetUp() override {
        ASSERT_EQ(modem_.openResult(), 0);
        Orlix_Modem_CzasOczekiwania = 0.3;
        Orlix_Modem_JestEcho = 0;
        Orlix_Modem_ZnakKonca = '+';
        modem_.answerAll(Verbose("OK"));
    }
    ModemPeer modem_;
};

// ---- the command each function sends --------------------------------------------------------

struct CommandCase {
    const char* name;
    std::function<int()> call;
    // All the commands a call sends, concatenated. For example, the fixed settings send three
    // commands and are compared as "ATQ0\rATV1\rATX4\r".
    const char* sent; // every command, one after another
};

void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

class ModemCommand : public ModemAt, public ::testing::WithParamInterface<CommandCase> {};

// Concatenates the modem's received commands in order, for comparison with the single expected
// string.
std::string Joined(const std::vector<std::string>& parts) {
    std::string all;
    for (const std::string& p : parts)
        all += p;
    return all;
}

// Every case must succeed against the default OK answer and send exactly its expected bytes, no
// more.
TEST_P(ModemCommand, SendsItsCommandAndTakesOk) {
    EXPECT_EQ(GetParam().call(), 0);
    EXPECT_EQ(Joined(modem_.commands()), GetParam().sent);
}

// These give the read functions in the table somewhere to write, since the table's lambdas capture
// nothing. Their values are not checked here.
int g_int = 0;
unsigned char g_byte = 0;
double g_real = 0;
char g_text[64];

// Some arguments are mapped, not copied. Speed 14 goes out as 17, 21 as 16 and a maximum of 18 as
// 15, while 0, 13, 22 and 38 pass through. Register writes are three digits: 2 rings become "002",
// '+' its code "043", and 12.3 becomes "123" in tenths. Data echo on sends F0, test 2 sends T3,
// and the escape "+++" has no CR.
const CommandCase kCommands[] = {
    {"EchoOn", [] { return Orlix_Modem_LocalEcho(1, 1); }, "ATE1\r"},
    {"EchoOff", [] { return Orlix_Modem_LocalEcho(1, 0); }, "ATE0\r"},
    {"DataEchoOn", [] { return Orlix_Modem_LocalEchoDanych(1, 1); }, "ATF0\r"},
    {"DataEchoOff", [] { return Orlix_Modem_LocalEchoDanych(1, 0); }, "ATF1\r"},
    {"FixedSettings", [] { return Orlix_Modem_ZapUstawieniaStaleDlaOrlix(1); },
     "ATQ0\rATV1\rATX4\r"},
    {"StartupProfile4", [] { return Orlix_Modem_ZapKonfiguracjeStartowa(1, 4); }, "ATY4\r"},
    {"SerialSpeedMode2", [] { return Orlix_Modem_ZapTrybUstPredkosciRS(1, 2); }, "AT&B2\r"},
    {"MinSpeed0", [] { return Orlix_Modem_MinPredNaLaczuTelefon(1, 0); }, "AT&N0\r"},
    {"MinSpeed13", [] { return Orlix_Modem_MinPredNaLaczuTelefon(1, 13); }, "AT&N13\r"},
    {"MinSpeed14", [] { return Orlix_Modem_MinPredNaLaczuTelefon(1, 14); }, "AT&N17\r"},
    {"MinSpeed21", [] { return Orlix_Modem_MinPredNaLaczuTelefon(1, 21); }, "AT&N16\r"},
    {"MinSpeed22", [] { return Orlix_Modem_MinPredNaLaczuTelefon(1, 22); }, "AT&N22\r"},
    {"MaxSpeed14", [] { return Orlix_Modem_MaxPredNaLaczuTelefon(1, 14); }, "AT&U17\r"},
    {"MaxSpeed18", [] { return Orlix_Modem_MaxPredNaLaczuTelefon(1, 18); }, "AT&U15\r"},
    {"MaxSpeed38", [] { return Orlix_Modem_MaxPredNaLaczuTelefon(1, 38); }, "AT&U38\r"},
    {"StoreNumber", [] { return Orlix_Modem_ZapNrTelDoPamieci(1, 3, "0,221234567"); },
     "AT&Z3=0,221234567\r"},
    {"WriteRings", [] { return Orlix_Modem_ZapOdbierzPolaczeniePoSygnalach(1, 2); }, "ATS0=002\r"},
    {"WriteEscapePlus", [] { return Orlix_Modem_ZapZnakKoncaTransmisjiDanych(1, '+'); },
     "ATS2=043\r"},
    {"WriteWait250", [] { return Orlix_Modem_ZapCzasOczekiwaniaNaPolaczenie(1, 250); },
     "ATS7=250\r"},
    {"WritePause", [] { return Orlix_Modem_ZapCzasTrwaniaPauzy(1, 0); }, "ATS8=000\r"},
    {"WriteDisturbance12_3", [] { return Orlix_Modem_ZapMaxCzasZaklocenNaLaczu(1, 12.3); },
     "ATS10=123\r"},
    {"WriteDisturbanceOff", [] { return Orlix_Modem_ZapMaxCzasZaklocenNaLaczu(1, 25.5); },
     "ATS10=255\r"},
    {"WriteDisturbance0", [] { return Orlix_Modem_ZapMaxCzasZaklocenNaLaczu(1, 0); },
     "ATS10=000\r"},
    {"Reset5", [] { return Orlix_ResetujModem(1, 5); }, "ATZ5\r"},
    {"SaveProfile1", [] { return Orlix_Modem_ZapUstDoKonfUzytkownika(1, 1); }, "AT&W1\r"},
    {"Test1", [] { return Orlix_Modem_Testuj(1, 1); }, "AT&T1\r"},
    {"Test2", [] { return Orlix_Modem_Testuj(1, 2); }, "AT&T3\r"},
    {"Test7", [] { return Orlix_Modem_Testuj(1, 7); }, "AT&T8\r"},
    {"OffHook", [] { return Orlix_Modem_PodniesSluchawke(1); }, "ATH1\r"},
    {"OnHook", [] { return Orlix_Modem_OdluzSluchawke(1); }, "ATH0\r"},
    {"BlindDialing", [] { return Orlix_Modem_ZablokujSprSygnaluNaLaczu(1); }, "ATX1\r"},
    {"Escape", [] { return Orlix_Modem_ZakonczTrybTransmisjiDanych(1); }, "+++"},
    {"ReadRings", [] { return Orlix_Modem_PodOdbierzPolaczeniePoSygnalach(1, &g_int); }, "ATS0?\r"},
    {"ReadEscape", [] { return Orlix_Modem_PodZnakKoncaTransmisjiDanych(1, &g_byte); }, "ATS2?\r"},
    {"ReadWait", [] { return Orlix_Modem_PodCzasOczekiwaniaNaPolaczenie(1, &g_int); }, "ATS7?\r"},
    {"ReadPause", [] { return Orlix_Modem_PodCzasTrwaniaPauzy(1, &g_int); }, "ATS8?\r"},
    {"ReadDisturbance", [] { return Orlix_Modem_PodMaxCzasZaklocenNaLaczu(1, &g_real); },
     "ATS10?\r"},
    {"ReadNumber", [] { return Orlix_Modem_PodNrTelZPamieci(1, 2, g_text); }, "AT&Z2?\r"},
    {"ProductType", [] { return Orlix_Modem_PodProductType(1, g_text); }, "ATI3\r"},
};

INSTANTIATE_TEST_SUITE_P(Each, ModemCommand, ::testing::ValuesIn(kCommands),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- arguments outside their ranges: 1, nothing sent --------------------------------------------

struct RangeCase {
    const char* name;
    std::function<int()> call;
};

void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << c.name;
}

class ModemRange : public ModemAt, public ::testing::WithParamInterface<RangeCase> {};

// A refused call must return 1. A hang-up is then sent and must be the only command the modem has
// seen, which shows the refused call put nothing on the line.
TEST_P(ModemRange, IsRefusedBeforeAnythingIsSent) {
    EXPECT_EQ(GetParam().call(), 1);
    Orlix_Modem_OdluzSluchawke(1); // a command that goes out, to see what came before it
    ASSERT_TRUE(modem_.waitForCommands(1));
    EXPECT_EQ(modem_.commands(), std::vector<std::string>{"ATH0\r"});
}

// Ports 0 and 5 are refused, as are a 51-character number and 25.2 for the disturbance time. Note
// that 25.5 is accepted in the command table above.
const RangeCase kRanges[] = {
    {"Port0", [] { return Orlix_Modem_OdluzSluchawke(0); }},
    {"Port5", [] { return Orlix_Modem_LocalEcho(5, 1); }},
    {"Port5Disconnect", [] { return Orlix_RozlaczModem(5); }},
    {"Echo2", [] { return Orlix_Modem_LocalEcho(1, 2); }},
    {"DataEcho255", [] { return Orlix_Modem_LocalEchoDanych(1, 255); }},
    {"Startup5", [] { return Orlix_Modem_ZapKonfiguracjeStartowa(1, 5); }},
    {"SerialSpeedMode3", [] { return Orlix_Modem_ZapTrybUstPredkosciRS(1, 3); }},
    {"Speed39", [] { return Orlix_Modem_MinPredNaLaczuTelefon(1, 39); }},
    {"SpeedNegative", [] { return Orlix_Modem_MaxPredNaLaczuTelefon(1, 200); }},
    {"Slot4", [] { return Orlix_Modem_PodNrTelZPamieci(1, 4, g_text); }},
    {"NumberTooLong",
     [] { return Orlix_Modem_ZapNrTelDoPamieci(1, 0, std::string(51, '1').c_str()); }},
    {"Rings251", [] { return Orlix_Modem_ZapOdbierzPolaczeniePoSygnalach(1, 251); }},
    {"RingsNegative", [] { return Orlix_Modem_ZapCzasTrwaniaPauzy(1, -1); }},
    {"Wait251", [] { return Orlix_Modem_ZapCzasOczekiwaniaNaPolaczenie(1, 251); }},
    {"EscapeCode128", [] { return Orlix_Modem_ZapZnakKoncaTransmisjiDanych(1, 128); }},
    {"Disturbance25_2", [] { return Orlix_Modem_ZapMaxCzasZaklocenNaLaczu(1, 25.2); }},
    {"DisturbanceNegative", [] { return Orlix_Modem_ZapMaxCzasZaklocenNaLaczu(1, -0.1); }},
    {"Reset6", [] { return Orlix_ResetujModem(1, 6); }},
    {"SaveProfile2", [] { return Orlix_Modem_ZapUstDoKonfUzytkownika(1, 2); }},
    {"Test8", [] { return Orlix_Modem_Testuj(1, 8); }},
};

INSTANTIATE_TEST_SUITE_P(Each, ModemRange, ::testing::ValuesIn(kRanges),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- how a reply is judged ---------------------------------------------------------------------

struct JudgeCase {
    const char* name;
    Answer reply;
    int result;
};

void PrintTo(const JudgeCase& c, std::ostream* os) {
    *os << c.name;
}

class ModemJudge : public ModemAt, public ::testing::WithParamInterface<JudgeCase> {};

// Each case replaces the default answer; off-hook returns 0 only when the word OK appears, in any
// case.
TEST_P(ModemJudge, OkAnywhereCaseIgnored) {
    modem_.answerAll(GetParam().reply);
    EXPECT_EQ(Orlix_Modem_PodniesSluchawke(1), GetParam().result);
}

// A numeric "0\r" fails because only the word counts. In "OkInSecondPart" the OK arrives 0.05 s
// after a part without it, so reading must go on past the first part.
const JudgeCase kJudged[] = {
    {"Ok", Verbose("OK"), 0},
    {"LowerCaseOk", Verbose("ok"), 0},
    {"OkWithoutLineEnds", "OK", 0},
    {"Error", Verbose("ERROR"), 3},
    {"NoCarrier", Verbose("NO CARRIER"), 3},
    {"Silence", Answer{}, 3},
    {"NumericOk", "0\r", 3}, // V0: only the word counts
    {"OkInSecondPart", Answer({{"\r\nBUSY?", 0}, {"\r\nOK\r\n", 0.05}}), 0},
};

INSTANTIATE_TEST_SUITE_P(Each, ModemJudge, ::testing::ValuesIn(kJudged),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- values read from the reply
// ------------------------------------------------------------------

TEST_F(ModemAt, RegisterValuesWithAndWithoutEcho) {
    // With echo on, the echoed "ATS7?\r" comes before the value and is skipped, so "045" is read
    // as 45. The later reads show the other conversions: "140" becomes 14.0 (tenths) and "043"
    // becomes '+'.
    Orlix_Modem_JestEcho = 1;
    modem_.answerAll("ATS7?\r\r\n045\r\n\r\nOK\r\n");
    int wait = 0;
    EXPECT_EQ(Orlix_Modem_PodCzasOczekiwaniaNaPolaczenie(1, &wait), 0);
    EXPECT_EQ(wait, 45);

    Orlix_Modem_JestEcho = 0;
    modem_.answerAll("\r\n007\r\n\r\nOK\r\n");
    int pause = 0;
    EXPECT_EQ(Orlix_Modem_PodCzasTrwaniaPauzy(1, &pause), 0);
    EXPECT_EQ(pause, 7);

    modem_.answerAll("\r\n140\r\n\r\nOK\r\n");
    double disturb = 0;
    EXPECT_EQ(Orlix_Modem_PodMaxCzasZaklocenNaLaczu(1, &disturb), 0);
    EXPECT_DOUBLE_EQ(disturb, 14.0);

    modem_.answerAll("\r\n043\r\n\r\nOK\r\n");
    unsigned char escape = 0;
    EXPECT_EQ(Orlix_Modem_PodZnakKoncaTransmisjiDanych(1, &escape), 0);
    EXPECT_EQ(escape, '+');
}

// An OK with no number still returns 0 and leaves the value at 17. A number followed by ERROR
// returns 3 and the number is not stored either.
TEST_F(ModemAt, NoNumberAfterOkLeavesTheValueAndStillSucceeds) {
    modem_.answerAll(Verbose("OK"));
    int rings = 17;
    EXPECT_EQ(Orlix_Modem_PodOdbierzPolaczeniePoSygnalach(1, &rings), 0);
    EXPECT_EQ(rings, 17);
    modem_.answerAll("\r\n009\r\n\r\nERROR\r\n");
    EXPECT_EQ(Orlix_Modem_PodOdbierzPolaczeniePoSygnalach(1, &rings), 3);
    EXPECT_EQ(rings, 17);
}

// The stored number and the product line are copied as text without the echo and line ends. The
// last product read shows that a product line succeeds even with ERROR after it.
TEST_F(ModemAt, StoredNumberAndProductText) {
    Orlix_Modem_JestEcho = 1;
    modem_.answerAll("AT&Z1?\r\r\n0,221234567\r\n\r\nOK\r\n");
    char number[51] = "x";
    EXPECT_EQ(Orlix_Modem_PodNrTelZPamieci(1, 1, number), 0);
    EXPECT_STREQ(number, "0,221234567");

    modem_.answerAll("ATI3\r\r\nHAYES V.92\r\n\r\nOK\r\n");
    char product[51] = {};
    EXPECT_EQ(Orlix_Modem_PodProductType(1, product), 0);
    EXPECT_STREQ(product, "HAYES V.92");

    // A short product line only beeps; no "OK" is needed either.
    Orlix_Modem_JestEcho = 0;
    modem_.answerAll("\r\nV34\r\n\r\nERROR\r\n");
    EXPECT_EQ(Orlix_Modem_PodProductType(1, product), 0);
    EXPECT_STREQ(product, "V34");
}

// The "OK" of a stored number is looked for in the 50 characters after echo and line ends.
TEST_F(ModemAt, StoredNumberOkBeyondFiftyCharactersIsNotSeen) {
    // After the leading line end come 48 digits and two line ends, 52 characters, so the OK falls
    // past the 50 searched and the result is 3.
    modem_.answerAll("\r\n" + std::string(48, '5') + "\r\n\r\nOK\r\n");
    char number[51] = {};
    EXPECT_EQ(Orlix_Modem_PodNrTelZPamieci(1, 0, number), 3);
}

// A modem whose echo was off does not echo "ATE1" itself; it echoes what follows.
TEST_F(ModemAt, IdentifyTakesTheOkWithOrWithoutTheEchoOfAte1) {
    // Identify sends ATE1, then ATI3, and sets the echo flag to 1 on success. The second script
    // answers ATE1 with ERROR: the result is 3 and ATI3 is never sent. The third script echoes
    // ATE1 as well, and identify still succeeds.
    Orlix_Modem_JestEcho = 0;
    modem_.script([](const std::string& c) -> Answer {
        if (c == "ATE1\r") return Verbose("OK");
        return c + Verbose("MODEM 33K") + Verbose("OK");
    });
    char product[51] = {};
    EXPECT_EQ(Orlix_IdentyfikujModem(1, product), 0);
    EXPECT_STREQ(product, "MODEM 33K");
    EXPECT_EQ(Orlix_Modem_JestEcho, 1);
    EXPECT_EQ(modem_.commands(), (std::vector<std::string>{"ATE1\r", "ATI3\r"}));

    modem_.script([](const std::string& c) -> Answer {
        return c == "ATE1\r" ? c + Verbose("ERROR") : Verbose("OK");
    });
    modem_.clear();
    EXPECT_EQ(Orlix_IdentyfikujModem(1, product), 3);
    EXPECT_EQ(modem_.commands(), std::vector<std::string>{"ATE1\r"});

    modem_.script([](const std::string& c) -> Answer {
        return c + Verbose(c == "ATE1\r" ? "OK" : "MODEM 56K") + Verbose("OK");
    });
    modem_.clear();
    EXPECT_EQ(Orlix_IdentyfikujModem(1, product), 0);
    EXPECT_STREQ(product, "MODEM 56K");
    EXPECT_EQ(modem_.commands(), (std::vector<std::string>{"ATE1\r", "ATI3\r"}));
}

// When the modem is silent the result is 3, and the echo flag is left as it was.
TEST_F(ModemAt, IdentifyOfASilentModemLeavesTheEchoFlag) {
    modem_.answerAll(Answer{});
    Orlix_Modem_JestEcho = 0;
    char product[51] = {};
    SetComTime(1, 0.1); // identify uses the port's time-out as it is
    EXPECT_EQ(Orlix_IdentyfikujModem(1, product), 3);
    EXPECT_EQ(Orlix_Modem_JestEcho, 0);
}

// The fixed settings stop at the first command without OK, so ATX4 is never sent.
TEST_F(ModemAt, FixedSettingsStopAtTheFirstReplyWithoutOk) {
    modem_.script([](const std::string& c) { return Verbose(c == "ATV1\r" ? "ERROR" : "OK"); });
    EXPECT_EQ(Orlix_Modem_ZapUstawieniaStaleDlaOrlix(1), 3);
    EXPECT_EQ(modem_.commands(), (std::vector<std::string>{"ATQ0\r", "ATV1\r"}));
}

// With no escape character nothing is sent, and the call waits 10 time-outs: 10 × 0.02 s = 0.2 s,
// checked as at least 0.19 s to allow for timer rounding. It then returns 3.
TEST_F(ModemAt, AnEscapeCharacterOfZeroSendsNothingAndWaits10T) {
    Orlix_Modem_ZnakKonca = 0;
    Orlix_Modem_CzasOczekiwania = 0.02;
    double start = Timer();
    EXPECT_EQ(Orlix_Modem_ZakonczTrybTransmisjiDanych(1), 3);
    EXPECT_GE(Timer() - start, 0.19);
    EXPECT_TRUE(modem_.commands().empty());
}

// Disconnect sends the escape, a hang-up and the fixed settings, and afterwards leaves a time-out
// of 0.5 s whatever it was before.
TEST_F(ModemAt, DisconnectEscapesHangsUpRestoresAndLeavesT) {
    Orlix_Modem_CzasOczekiwania = 1.5;
    EXPECT_EQ(Orlix_RozlaczModem(1), 0);
    EXPECT_EQ(modem_.commands(),
              (std::vector<std::string>{"+++", "ATH0\r", "ATQ0\r", "ATV1\r", "ATX4\r"}));
    EXPECT_EQ(Orlix_Modem_CzasOczekiwania, 0.5);

    // Failures on the way do not stop it; only the fixed settings decide.
    modem_.script([](const std::string& c) {
        // This script fails "+++" (its first character is not 'A') and ATH0, yet disconnect still
        // returns 0. The next run answers everything with ERROR and returns 3.
        return Verbose(c[0] == 'A' && c != "ATH0\r" ? "OK" : "ERROR");
    });
    EXPECT_EQ(Orlix_RozlaczModem(1), 0);
    modem_.answerAll(Verbose("ERROR"));
    Orlix_Modem_CzasOczekiwania = 3;
    EXPECT_EQ(Orlix_RozlaczModem(1), 3);
    EXPECT_EQ(Orlix_Modem_CzasOczekiwania, 0.5);
}

// ---- the exchange ends with the final line
// ---------------------------------------------------------

TEST_F(ModemAt, AnAnsweredExchangeEndsWithItsFinalLineNotAtTheTimeOut) {
    // With a 3 s time-out, all three exchanges must finish within 2 s, so each must end on its
    // final line rather than wait. The numeric "0\r" still gives 3, since only the word OK counts.
    Orlix_Modem_CzasOczekiwania = 3.0;
    Orlix_Modem_JestEcho = 1;
    // A value line "000" and the echo are no final lines: the "OK" that comes later is read.
    modem_.answerAll(Answer({{"ATS8?\r", 0}, {"\r\n000\r\n", 0.1}, {"\r\nOK\r\n", 0.1}}));
    double start = Timer();
    int pause = 9;
    EXPECT_EQ(Orlix_Modem_PodCzasTrwaniaPauzy(1, &pause), 0);
    EXPECT_EQ(pause, 0);
    // A 10 T function too, and a numeric result after its grace.
    modem_.answerAll("\r\nOK\r\n");
    EXPECT_EQ(Orlix_Modem_ZapUstDoKonfUzytkownika(1, 0), 0);
    modem_.answerAll("0\r");
    EXPECT_EQ(Orlix_Modem_PodniesSluchawke(1), 3);
    EXPECT_LT(Timer() - start, 2.0) << "the exchanges waited for their time-outs";
}

TEST_F(ModemAt, WithoutAnOpenPortTheExchangeFailsToSend) {
    // The call returns 2 when the port is not open, and the link error is left non-zero.
    EXPECT_EQ(Orlix_Modem_OdluzSluchawke(2), 2); // COM2 is not open
    EXPECT_NE(Orlix_BladLacza, 0);
}

// ---- the reply reader's table
// ----------------------------------------------------------------------

struct EndCase {
    const char* name;
    const char* reply;
    at_reply::End end;
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplyEnd : public ::testing::TestWithParam<EndCase> {};

// FindEnd looks only at the given length of text, here the whole string.
TEST_P(ReplyEnd, FoundOnlyAtAFinalResultLine) {
    const char* r = GetParam().reply;
    EXPECT_EQ(at_reply::FindEnd(r, static_cast<int>(std::strlen(r))), GetParam().end);
}

// "\r\nOK" stays open until its CR arrives. "CONNECT" with a speed or protocol is final, but
// "CONNECTOR" and "RING" are not. A lone value line "\r\n045\r" is numeric before its LF. A short
// digit line followed by more text ("3\rX") is final, while four digits stay open.
const EndCase kEnds[] = {
    {"Nothing", "", at_reply::kOpen},
    {"Ok", "\r\nOK\r\n", at_reply::kFinal},
    {"OkBeforeItsLineEnds", "\r\nOK", at_reply::kOpen},
    {"OkAtItsCr", "\r\nOK\r", at_reply::kFinal},
    {"LowerCaseOk", "\r\nok\r\n", at_reply::kFinal},
    {"EchoedCommand", "ATS7?\r", at_reply::kOpen},
    {"EchoThenValue", "ATS7?\r\r\n000\r\n", at_reply::kOpen},
    {"ValueLineBeforeItsLf", "\r\n045\r", at_reply::kNumeric},
    {"StoredNumber", "\r\n12\r\n", at_reply::kOpen},
    {"ProductText", "\r\nOK MODEM 2000\r\n", at_reply::kOpen},
    {"Error", "\r\nERROR\r\n", at_reply::kFinal},
    {"Connect", "\r\nCONNECT\r\n", at_reply::kFinal},
    {"ConnectSpeed", "\r\nCONNECT 33600\r\n", at_reply::kFinal},
    {"ConnectProtocol", "\r\nCONNECT 33600/ARQ\r\n", at_reply::kFinal},
    {"Connector", "\r\nCONNECTOR\r\n", at_reply::kOpen},
    {"NoCarrier", "\r\nNO CARRIER\r\n", at_reply::kFinal},
    {"Busy", "\r\nBUSY\r\n", at_reply::kFinal},
    {"NoDialTone", "\r\nNO DIAL TONE\r\n", at_reply::kFinal},
    {"NoDialtone", "\r\nNO DIALTONE\r\n", at_reply::kFinal},
    {"NoAnswer", "\r\nNO ANSWER\r\n", at_reply::kFinal},
    {"Ring", "\r\nRING\r\n", at_reply::kOpen},
    {"NumericOk", "0\r", at_reply::kNumeric},
    {"NumericAfterEcho", "ATH0\r0\r", at_reply::kNumeric},
    {"NumericThenMore", "3\rX", at_reply::kFinal},
    {"NumericValueThenOk", "045\r\n0\r", at_reply::kNumeric},
    {"FourDigits", "1234\rX", at_reply::kOpen},
};

INSTANTIATE_TEST_SUITE_P(Each, ReplyEnd, ::testing::ValuesIn(kEnds),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
