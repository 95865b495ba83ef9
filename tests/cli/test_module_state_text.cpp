// The state text made without a JSON object is the JSON object's own text, byte for byte:
// numbers as the serializer writes them (shortest digits, ".0" on whole numbers, exponents,
// null for what is not finite) and names with quotes, control characters and bytes that are
// no UTF-8.
#include "cli/module_state_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// The numeric side of a case. Each field goes into the PumpModule that both texts are made from.
struct StateCase {
    const char* title;
    float flow, setPoint, aux1, aux2;
    double volume, seconds;
    long records;
    bool alarm, stale;
};

void PrintTo(const StateCase& c, std::ostream* os) {
    *os << c.title;
}

// Non-finite values, which the serializer writes as null, so the hand-made text must do the same.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Each of these rows is combined with every label row, giving twenty cases.
const StateCase kStates[] = {
    {"plain", 12.5f, 12.5f, 21.3f, 3.71f, 0.125, 3600.0, 42, false, false},
    {"whole_numbers", 100.0f, 0.0f, 1.0f, 1e6f, 2.0, 0.0, 0, false, false},
    {"tiny_and_huge", 1e-7f, 3.4e38f, 1.17e-38f, 123456789.0f, 1e-300, 1e22, 1, true, false},
    {"negative_and_zero", -0.0f, -12.75f, -1e-5f, -7e20f, -0.0, -1.5, -3, true, true},
    {"not_finite", kNaN, kInf, -kInf, kNaN, std::nan(""), HUGE_VAL, 7, false, true},
};

struct LabelCase {
    const char* title;
    const char* name;
    const char* comment;
};

void PrintTo(const LabelCase& c, std::ostream* os) {
    *os << c.title;
}

// The rows cover text that must be escaped, valid multi-byte UTF-8 and bytes that are not UTF-8,
// in both the name and the comment.
const LabelCase kLabels[] = {
    {"ascii", "KTR218user SN.:AB12CD34", "-"},
    {"quotes_and_controls", "Hall \"A\"\\ back\tline\nend\x01", "x\x1f"},
    {"utf8", "Hala \xC5\x81\xC3\xB3\x64\xC5\xBA", "\xE2\x82\xAC \xF0\x9F\x98\x80"},
    {"not_utf8", "bad \xC5 \xFF\xFE \xED\xA0\x80 end", "\xC0\xAF"},
};

class ModuleStateText : public ::testing::TestWithParam<std::tuple<StateCase, LabelCase>> {};

TEST_P(ModuleStateText, IsTheJsonObjectsOwnText) {
    const auto& [s, l] = GetParam();
    PumpModule m;
    m.identity = 0x34CD12AB00001234ULL;
    m.last.identity = m.identity;
    m.last.networkAddress = 0xFFFF;
    m.last.level = 255;
    // The status is kept in line with the stale flag, 0 when stale and 3 otherwise.
    m.last.status = s.stale ? 0 : 3;
    m.last.flowRate = s.flow;
    m.last.setPoint = s.setPoint;
    m.last.aux1 = s.aux1;
    m.last.aux2 = s.aux2;
    m.volumeLitres = s.volume;
    m.runSeconds = s.seconds;
    m.records = s.records;
    m.alarm = s.alarm;
    m.stale = s.stale;
    // A fixed wall time, so both texts see the same clock. The label's time text is made from the
    // same value.
    const double wall = 1797429601.2345;
    const ModuleLabel label{"AB12CD34", "AB12CD34", l.name, l.comment, UtcText(wall)};

    // The head carries no braces, so this text is "{", the head, the tail and "}". The result must
    // equal the serializer's text byte for byte.
    std::string text = "{" + ModuleStateHead("C0FF_EE01", m.identity, label);
    AppendModuleStateTail(&text, m, wall);
    text += "}";
    EXPECT_EQ(text, JsonText(ModuleStateJson("C0FF_EE01", m, label)));
}

INSTANTIATE_TEST_SUITE_P(StatesAndNames, ModuleStateText,
                         ::testing::Combine(::testing::ValuesIn(kStates),
                                            ::testing::ValuesIn(kLabels)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).title) + "_" +
                                    std::get<1>(info.param).title;
                         });

TEST(UtcTextTo, WritesWhatUtcTextWrites) {
    // The values 0.0004 and 0.9996 sit next to second boundaries, so both functions must round
    // alike.
    for (double wall : {0.0, 0.0004, 0.9996, 1797429601.2345, 4102444799.999}) {
        char text[32];
        // The buffer is not assumed to be terminated; the returned count gives the length of the
        // text.
        int n = UtcTextTo(wall, text);
        EXPECT_EQ(std::string(text, static_cast<std::size_t>(n)), UtcText(wall)) << wall;
    }
}

} // namespace
