// The commands `orlix monitor` takes from MQTT: what is run, and what is refused with why.
#include "cli/monitor_json.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct SetCase {
    const char* name;
    std::string payload;
    bool taken;
    SetCommand::Kind kind = SetCommand::Power;
    double value = 0;     // the set-point, or 1/0 for power on/off
    const char* why = ""; // a piece of the reason given for a refusal
};

// gtest finds this PrintTo by argument lookup and uses it for a failing parameter, so the report
// shows the row's name rather than a byte dump of the struct.
void PrintTo(const SetCase& c, std::ostream* os) {
    *os << c.name;
}

// Accepted rows cover JSON objects with power, setpoint or state and the bare texts ON and OFF.
// Blanks around a JSON object are taken, but ON and OFF must match exactly: "on" and "ON " are
// refused. A duplicate key counts as two members. The set-point range 0 to 1000 is inclusive at
// both ends. 1e-50 lies inside that range and is still refused, like 1e39, for not fitting single
// precision. TooLong pads a valid object with 300 blanks.
const SetCase kCases[] = {
    {"PowerOn", R"({"power": true})", true, SetCommand::Power, 1},
    {"PowerOff", R"({"power":false})", true, SetCommand::Power, 0},
    {"SetPoint", R"({"setpoint": 12.5})", true, SetCommand::SetPoint, 12.5},
    {"SetPointWhole", R"({"setpoint": 7})", true, SetCommand::SetPoint, 7},
    {"SetPointLowest", R"({"setpoint": 0})", true, SetCommand::SetPoint, 0},
    {"SetPointHighest", R"({"setpoint": 1000})", true, SetCommand::SetPoint, 1000},
    {"NegativeZeroIsZero", R"({"setpoint": -0.0})", true, SetCommand::SetPoint, 0},
    {"BlanksAround", " \n{ \"setpoint\" : 1e1 }\t", true, SetCommand::SetPoint, 10},
    {"SwitchOn", "ON", true, SetCommand::Power, 1},
    {"SwitchOff", "OFF", true, SetCommand::Power, 0},
    {"StateOn", R"({"state": "ON"})", true, SetCommand::Power, 1},
    {"StateOff", R"({"state": "OFF"})", true, SetCommand::Power, 0},

    {"Empty", "", false, {}, 0, "no valid JSON"},
    {"NotJson", "power on", false, {}, 0, "no valid JSON"},
    {"Unfinished", R"({"power": true)", false, {}, 0, "no valid JSON"},
    {"TrailingText", R"({"power": true} x)", false, {}, 0, "no valid JSON"},
    {"NaNIsNoJson", R"({"setpoint": NaN})", false, {}, 0, "no valid JSON"},
    {"OverflowingNumber", R"({"setpoint": 1e400})", false, {}, 0, "no valid JSON"},
    {"BadUtf8", "{\"power\xff\": true}", false, {}, 0, "no valid JSON"},
    {"Array", R"([{"power": true}])", false, {}, 0, "JSON object"},
    {"BareValue", "true", false, {}, 0, "JSON object"},
    {"NoMember", "{}", false, {}, 0, "exactly one"},
    {"TwoCommands", R"({"power": true, "setpoint": 5})", false, {}, 0, "exactly one"},
    {"DuplicateKey", R"({"power": true, "power": false})", false, {}, 0, "exactly one"},
    {"UnknownKey", R"({"flow": 5})", false, {}, 0, "unknown key \"flow\""},
    {"KeyCaseMatters", R"({"Power": true})", false, {}, 0, "unknown key"},
    {"PowerAsNumber", R"({"power": 1})", false, {}, 0, "true or false"},
    {"PowerAsText", R"({"power": "on"})", false, {}, 0, "true or false"},
    {"SwitchInLowerCase", "on", false, {}, 0, "no valid JSON"},
    {"SwitchWithBlank", "ON ", false, {}, 0, "no valid JSON"},
    {"StateInLowerCase", R"({"state": "on"})", false, {}, 0, "\"ON\" or \"OFF\""},
    {"StateAsBoolean", R"({"state": true})", false, {}, 0, "\"ON\" or \"OFF\""},
    {"StateAndPower", R"({"state": "ON", "power": true})", false, {}, 0, "exactly one"},
    {"SetPointAsText", R"({"setpoint": "12.5"})", false, {}, 0, "must be a number"},
    {"SetPointNull", R"({"setpoint": null})", false, {}, 0, "must be a number"},
    {"SetPointNested", R"({"setpoint": {"value": 5}})", false, {}, 0, "must be a number"},
    {"SetPointNegative", R"({"setpoint": -0.5})", false, {}, 0, "from 0 to 1000"},
    {"SetPointAboveTheEntry", R"({"setpoint": 1000.01})", false, {}, 0, "from 0 to 1000"},
    {"SetPointBeyondSingle", R"({"setpoint": 1e39})", false, {}, 0, "single precision"},
    {"SetPointBelowSingle", R"({"setpoint": 1e-50})", false, {}, 0, "single precision"},
    {"TooLong", "{\"power\": true" + std::string(300, ' ') + "}", false, {}, 0, "too long"},
};

class SetCommandTest : public ::testing::TestWithParam<SetCase> {};

// Each row runs as its own test, and its name comes from the row.
TEST_P(SetCommandTest, TakenOrRefusedWithAReason) {
    const SetCase& c = GetParam();
    SetCommand command;
    std::string why;
    // Streaming why shows the refusal reason when a row meant to be taken is refused.
    ASSERT_EQ(ParseSetCommand(c.payload, &command, &why), c.taken) << why;
    if (!c.taken) {
        // A refusal only needs to contain the row's fragment, so the rest of the reason text can
        // change freely.
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        return;
    }
    EXPECT_EQ(command.kind, c.kind);
    // Refused rows return before this point, so their default kind is never compared.
    if (c.kind == SetCommand::Power) {
        EXPECT_EQ(command.on, c.value == 1);
    } else {
        EXPECT_EQ(command.value, c.value);
        // EXPECT_EQ alone would let -0.0 pass as 0, so the sign bit is checked too; this shows
        // -0.0 comes back as +0.
        EXPECT_FALSE(std::signbit(command.value));
    }
}

// gtest needs each generated name to be unique and made only of letters, digits and underscores,
// so new rows must keep names like these.
INSTANTIATE_TEST_SUITE_P(Payloads, SetCommandTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A module's state carries what JSON can: a reading that is no number is null, and texts of
// any bytes still make one line of valid JSON.
TEST(MonitorJson, StateIsOneLineOfValidJson) {
    PumpModule m;
    m.identity = 0x0123456789ABCDEFull;
    // A NaN flow rate has no JSON number, so the state must carry null for it.
    m.last.flowRate = std::nanf("");
    m.last.setPoint = 12.5f;
    m.last.status = 1;
    // The third text holds a quote, a newline and a byte that is not valid UTF-8. All three must
    // be escaped or replaced for the output to stay one line of valid JSON.
    ModuleLabel label{"EFCDAB89", "EFCDAB89", "Hall \"A\"\n\xff", "-", "2024-01-01T00:00:00.000Z"};
    std::string text = JsonText(ModuleStateJson("KTR21801", m, label));
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // Json::parse throws on invalid text, so a bad escape fails the test here.
    Json j = Json::parse(text);
    EXPECT_TRUE(j["flowRate"].is_null());
    EXPECT_EQ(j["setPoint"], 12.5);
    // Status 1 is expected to read as pump true.
    EXPECT_EQ(j["pump"], true);
    EXPECT_EQ(j["identity"], "0123456789ABCDEF");
    EXPECT_EQ(j["name"], "Hall \"A\"\n\xEF\xBF\xBD"); // the stray byte as U+FFFD
}

} // namespace
