// The "#KEY value" line reader shared by the configuration files.
#include "platform/keyfile.h"
#include "support/temp_prefix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A TextWord points into the line and carries its own length instead of ending in a terminator.
std::string Text(TextWord w) {
    return std::string(w.start, static_cast<size_t>(w.length));
}

// With KEY_RIGHT_AFTER_HASH, a blank after '#' leaves the key empty and puts the blank in the
// rest. KEY_AFTER_BLANKS skips spaces and tabs first. Only a '#' in the first column makes a
// setting. KeyIs ignores case and matches the whole key, so a shorter prefix does not match.
TEST(KeyFile, SplitsTheKeyByItsPlacement) {
    struct Case {
        const char* line;
        KeyPlacement placement;
        bool setting;
        const char* key;
        const char* rest;
    } cases[] = {
        {"#NrZlaczaRS 3", KEY_RIGHT_AFTER_HASH, true, "NrZlaczaRS", " 3"},
        {"# NrZlaczaRS 3", KEY_RIGHT_AFTER_HASH, true, "", " NrZlaczaRS 3"},
        {"# PollingInterval 1.0", KEY_AFTER_BLANKS, true, "PollingInterval", " 1.0"},
        {"#\tTimeSource\tPC", KEY_AFTER_BLANKS, true, "TimeSource", "\tPC"},
        {"#Key", KEY_AFTER_BLANKS, true, "Key", ""},
        {"#", KEY_RIGHT_AFTER_HASH, true, "", ""},
        {" #NrZlaczaRS 3", KEY_RIGHT_AFTER_HASH, false, "", ""},
        {"", KEY_AFTER_BLANKS, false, "", ""},
        {"NrZlaczaRS 3", KEY_AFTER_BLANKS, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.line + "\"");
        KeyLine line{};
        ASSERT_EQ(SplitKeyLine(c.line, c.placement, &line), c.setting);
        if (!c.setting) continue;
        EXPECT_EQ(Text(line.key), c.key);
        EXPECT_STREQ(line.rest, c.rest);
    }
    KeyLine line{};
    ASSERT_TRUE(SplitKeyLine("#nrzlaczars 7", KEY_RIGHT_AFTER_HASH, &line));
    EXPECT_TRUE(KeyIs(line, "NrZlaczaRS"));
    EXPECT_FALSE(KeyIs(line, "NrZlacza"));
}

// A word counts as an int only if it is plain decimal with an optional sign, and "99999999999" is
// too large for one but is still a valid real. A comma, a trailing letter, an empty word, a lone
// sign and "inf" are refused. On failure the outputs keep their -99.
TEST(KeyFile, WordsAsNumbers) {
    struct Case {
        const char* word;
        bool isInt;
        int i;
        bool isReal;
        double r;
    } cases[] = {
        {"7", true, 7, true, 7.0},     {"+12", true, 12, true, 12.0},
        {"-5", true, -5, true, -5.0},  {"0.05", false, 0, true, 0.05},
        {"5e1", false, 0, true, 50.0}, {"0,3", false, 0, false, 0},
        {"3x", false, 0, false, 0},    {"", false, 0, false, 0},
        {"+", false, 0, false, 0},     {"99999999999", false, 0, true, 99999999999.0},
        {"inf", false, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.word + "\"");
        TextWord w{c.word, static_cast<int>(std::char_traits<char>::length(c.word))};
        int i = -99;
        double r = -99;
        EXPECT_EQ(WordToInt(w, &i), c.isInt);
        EXPECT_EQ(i, c.isInt ? c.i : -99);
        EXPECT_EQ(WordToReal(w, &r), c.isReal);
        EXPECT_DOUBLE_EQ(r, c.isReal ? c.r : -99);
    }
}

class KeyFileRead : public ::testing::Test {
  protected:
    std::string Write(const std::string& text) {
        return WriteFile(dir_.file("settings.kfg"), text).string();
    }
    // The context is the caller's vector, and each setting is stored as its key, a '|', then its
    // rest.
    static void Collect(const KeyLine& line, void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back(Text(line.key) + "|" +
                                                                   line.rest);
    }
    TempDir dir_;
};

TEST_F(KeyFileRead, HandsOverEverySettingLineInOrder) {
    // CR LF and LF endings; a line beyond the limit is cut, and its rest is no line.
    const std::string longLine = "#Long " + std::string(KEYFILE_MAX_LINE, 'v') + "#Cut 1";
    // " #B 2" is skipped because of its leading blank, while both "#A" lines are handed over in
    // order. The long line is cut so that "Long| " plus its rest comes to KEYFILE_MAX_LINE
    // characters. Its "#Cut 1" tail is dropped and never handed over as a setting. The last line
    // is delivered even though it has no newline.
    std::string path = Write("comment\r\n#A 1\r\n\r\n #B 2\n#A 3\n" + longLine + "\n# C 4");
    std::vector<std::string> seen;
    ASSERT_EQ(ReadKeyFile(path.c_str(), KEY_AFTER_BLANKS, Collect, &seen), 0);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], "A| 1");
    EXPECT_EQ(seen[1], "A| 3");
    EXPECT_EQ(seen[2].size(), std::string("Long| ").size() + KEYFILE_MAX_LINE - 6);
    EXPECT_EQ(seen[3], "C| 4");

    std::vector<std::string> none;
    // A missing file returns -1 without calling the callback.
    EXPECT_EQ(ReadKeyFile(dir_.file("missing.kfg").c_str(), KEY_AFTER_BLANKS, Collect, &none), -1);
    EXPECT_TRUE(none.empty());
}

} // namespace
