// The shared text helpers: hexadecimal digits, letter case, blanks and words.
#include "platform/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(Text, HexDigits) {
    const char* digits = "0123456789abcdefABCDEF";
    for (const char* p = digits; *p; ++p)
        EXPECT_EQ(HexDigitValue(*p), *p <= '9' ? *p - '0' : (*p | 0x20) - 'a' + 10) << *p;
    // The neighbours of each range: '/' and ':' bound the digits, '@' and '`' come just before 'A'
    // and 'a', 'g' and 'G' just after 'f' and 'F'.
    for (char c : {'g', 'G', ' ', '/', ':', '@', '`', '\0'})
        EXPECT_EQ(HexDigitValue(c), -1) << static_cast<int>(c);

    uint64_t value = 7;
    // Exactly the count given is parsed, in mixed case; a count of 0 parses nothing and gives 0.
    EXPECT_TRUE(ParseHexDigits("00fF1a", 6, &value));
    EXPECT_EQ(value, 0x00FF1Au);
    EXPECT_FALSE(ParseHexDigits("12x4", 4, &value));
    EXPECT_EQ(value, 0x00FF1Au); // untouched after a failure
    EXPECT_TRUE(ParseHexDigits("x", 0, &value));
    EXPECT_EQ(value, 0u);

    char out[9] = "........";
    // Upper-case digits and no terminator of its own: STREQ works because out[8] still holds the
    // terminator from the initialiser.
    PutHexDigits(out, 8, 0x1234ABCDu);
    EXPECT_STREQ(out, "1234ABCD");
    PutHexDigits(out, 2, 0x1FFu); // only the low 4n bits
    EXPECT_EQ(std::string(out, 2), "FF");
}

TEST(Text, LetterCaseIsIgnored) {
    struct Case {
        const char* a;
        const char* b;
        bool equals, startsWith, endsWith;
    } cases[] = {
        {"PollingInterval", "pollinginterval", true, true, true},
        {"port:5", "PORT:", false, true, false},
        {"Pt100_01.Dan", ".dAN", false, false, true},
        {"dan", "x.dan", false, false, false}, // an ending longer than the text
        {"", "", true, true, true},
        {"ab", "ab\xC3\xB3", false, false, false},
        {"[", "{", false, false, false}, // 0x5B and 0x7B differ by the case bit, not letters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equals);
        EXPECT_EQ(StartsWithNoCase(c.a, c.b), c.startsWith);
        EXPECT_EQ(EndsWithNoCase(c.a, c.b), c.endsWith);
    }
    // Only the first n characters of the text are compared with the whole word: "NIE and more"
    // with n = 3 matches, while n = 4 on "NIEx" and a word longer than n do not.
    EXPECT_TRUE(EqualsNoCaseN("NIE and more", 3, "nie"));
    EXPECT_FALSE(EqualsNoCaseN("NIEx", 4, "nie"));
    EXPECT_FALSE(EqualsNoCaseN("Modem", 5, "PolaczeniePrzezModem"));
}

TEST(Text, BlanksAndWords) {
    EXPECT_TRUE(IsBlank(' '));
    EXPECT_TRUE(IsBlank('\t'));
    // Only space and tab count as blanks.
    EXPECT_FALSE(IsBlank('\n'));
    EXPECT_STREQ(SkipBlanks(" \t x y"), "x y");

    const char* cursor = " \tTypLacza\tPolaczenieRS  rest";
    // Skips blanks, returns the word's start and length, and leaves the cursor just after the
    // word, before its trailing blanks.
    TextWord w = NextWord(&cursor);
    EXPECT_EQ(std::string(w.start, static_cast<size_t>(w.length)), "TypLacza");
    w = NextWord(&cursor);
    EXPECT_EQ(std::string(w.start, static_cast<size_t>(w.length)), "PolaczenieRS");
    EXPECT_STREQ(cursor, "  rest");
    NextWord(&cursor);
    // Once "rest" is taken, the next word has length 0 and the cursor stays at the end of the
    // text.
    w = NextWord(&cursor);
    EXPECT_EQ(w.length, 0);
    EXPECT_STREQ(cursor, "");
}

} // namespace
