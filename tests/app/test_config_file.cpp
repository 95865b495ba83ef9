/*
 * Tests OdczytanieZbioruKonfiguracyjnego and ZapiszZbiorKonfiguracyjny, which share the globals
 * PollingInterval and TimeSource. The fixture points DataDir and ConfigFilePath at the NT6 data
 * directory and resets both globals before each test. Read writes given text to the file and runs
 * the reader; WrittenLines splits the written file into lines. Together the tests fix which lines
 * count, the accepted interval range, the 600-character cut, the missing-file default, the exact
 * thirteen-line layout, and that a write either replaces the file whole or leaves the old one
 * untouched.
 */
#include "app_fixture.h"

#include <gmock/gmock.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace {

using apptest::ReadAll;
using apptest::WriteAll;

class ConfigFileTest : public apptest::AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        // The tests rely on this backslash path naming the same file as File(); Read writes
        // through one and the reader opens the other.
        std::strcpy(DataDir, VEXA_DATA_DIR_NT6);
        std::strcpy(ConfigFilePath, VEXA_DATA_DIR_NT6 "\\KTR218user.kfg");
        PollingInterval = 1.0;
        TimeSource = 0;
    }
    std::filesystem::path File() const { return DataDirPath() / "KTR218user.kfg"; }
    // Returns the reader's result: 0 for a file that was read, 12 for a missing one.
    int Read(const std::string& content) {
        WriteAll(File(), content);
        return OdczytanieZbioruKonfiguracyjnego(ConfigFilePath);
    }
    std::vector<std::string> WrittenLines() {
        std::vector<std::string> lines;
        std::istringstream in(ReadAll(File()));
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }
};

struct ReadCase {
    const char* content;
    double interval;
    int timeSource;
};

TEST_F(ConfigFileTest, ReadingRules) {
    // An interval line must start with #. The keyword ignores case and the space after #. Values
    // from 0.2 to 50 are accepted, so 0.1 and 50.5 are rejected. A rejected, empty or unparsable
    // value gives 1.0, and only an accepted value replaces it: 3 followed by the out-of-range 70
    // stays 3. CR LF endings read like LF.
    const ReadCase cases[] = {
        {"# PollingInterval 0.1\n", 1.0, 0},
        {"# PollingInterval 0.2\n", 0.2, 0},
        {"# PollingInterval 50\n", 50.0, 0},
        {"# PollingInterval 50.5\n", 1.0, 0},
        {"#pollinginterval 2.5\n", 2.5, 0},
        {" # PollingInterval 2.5\n", 1.0, 0},
        {"# PollingInterval\n", 1.0, 0},
        {"# PollingInterval abc\n", 1.0, 0},
        {"# PollingInterval 3\n# PollingInterval 70\n", 3.0, 0},
        {"# PollingInterval 3\r\n# TimeSource Module\r\n", 3.0, 1},
        {"# TimeSource module\n# TimeSource pc\n", 1.0, 0},
        {"# TimeSource module\n# TimeSource both\n", 1.0, 1},
        {"# TimeSource\n", 1.0, 0},
        {"PollingInterval 5\n#Date 5\n", 1.0, 0},
        {"", 1.0, 0},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.content);
        // No case expects 7.0, so a result of 7.0 would show the reader never set the default. For
        // TimeSource, module in any case gives 1 and pc gives 0. An unknown word such as both
        // leaves the previous value, so module then both stays 1.
        PollingInterval = 7.0;
        TimeSource = 0;
        EXPECT_EQ(Read(c.content), 0);
        EXPECT_DOUBLE_EQ(PollingInterval, c.interval);
        EXPECT_EQ(TimeSource, c.timeSource);
    }
}

TEST_F(ConfigFileTest, LongLineIsCutAt600Characters) {
    // 19 characters of text, 581 spaces and the 9 make 601 before the newline. The 9 is therefore
    // cut off, and the next line is still read as its own line.
    std::string line = "# PollingInterval 2" + std::string(581, ' ') + "9\n";
    ASSERT_EQ(line.size(), 602u);
    Read(line + "# TimeSource module\n");
    EXPECT_DOUBLE_EQ(PollingInterval, 2.0); // the 9 lies beyond the 600th character
    EXPECT_EQ(TimeSource, 1);
}

TEST_F(ConfigFileTest, MissingFileGivesDefaultIntervalAndKeepsTimeSource) {
    PollingInterval = 9.0;
    TimeSource = 1;
    // A missing file returns 12 and resets the interval to 1.0, but leaves TimeSource as it was.
    EXPECT_EQ(OdczytanieZbioruKonfiguracyjnego(ConfigFilePath), 12);
    EXPECT_DOUBLE_EQ(PollingInterval, 1.0);
    EXPECT_EQ(TimeSource, 1);
}

TEST_F(ConfigFileTest, WritesTheThirteenLinesAndCreatesTheDataDirectory) {
    // The data directory does not exist yet; writing the file creates it.
    ZapiszZbiorKonfiguracyjny(ConfigFilePath);
    std::vector<std::string> lines = WrittenLines();
    ASSERT_EQ(lines.size(), 13u);
    // The title sits between two identical lines of 55 bytes 0xB0.
    EXPECT_EQ(lines[0], std::string(55, '\xB0'));
    EXPECT_EQ(lines[1], "         Configuration file KTR218user");
    EXPECT_EQ(lines[2], lines[0]);
    EXPECT_EQ(lines[3], "create date: ");
    EXPECT_THAT(lines[4], ::testing::MatchesRegex("# Date [0-9]{2}-[0-9]{2}-[0-9]{4}"));
    EXPECT_EQ(lines[5], "create time: ");
    EXPECT_THAT(lines[6], ::testing::MatchesRegex("# Time [0-9]{2}:[0-9]{2}:[0-9]{2}"));
    EXPECT_EQ(lines[7], "");
    EXPECT_EQ(lines[8], "Polling interval should be in the range of values: 0.2 - 50");
    EXPECT_EQ(lines[9], "# PollingInterval 1.0");
    EXPECT_EQ(lines[10], "");
    EXPECT_EQ(lines[11], "Time source. Possible values: PC, module");
    EXPECT_EQ(lines[12], "# TimeSource PC");
    // The last line also ends in a newline.
    EXPECT_EQ(ReadAll(File()).back(), '\n');
}

TEST_F(ConfigFileTest, IntervalIsWrittenWithOneDecimalAndReadBack) {
    // 0.26 is accepted when read but written with one decimal as 0.3, which then reads back as
    // 0.3. The module setting survives the round trip as 1.
    Read("# PollingInterval 0.26\n# TimeSource module\n");
    EXPECT_DOUBLE_EQ(PollingInterval, 0.26);
    ZapiszZbiorKonfiguracyjny(ConfigFilePath);
    EXPECT_EQ(WrittenLines()[9], "# PollingInterval 0.3");
    EXPECT_EQ(WrittenLines()[12], "# TimeSource module");
    TimeSource = 0;
    EXPECT_EQ(OdczytanieZbioruKonfiguracyjnego(ConfigFilePath), 0);
    EXPECT_DOUBLE_EQ(PollingInterval, 0.3);
    EXPECT_EQ(TimeSource, 1);
}

TEST_F(ConfigFileTest, AFailedWriteLeavesTheOldFileWhole) {
    const std::string old = "# PollingInterval 4.0\n";
    WriteAll(File(), old);
    // The new file cannot be written whole: no file may grow beyond 100 bytes.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Only the soft limit is lowered, keeping the hard one so the saved limit can be restored. The
    // thirteen-line file is larger than 100 bytes.
    const rlimit small{100, saved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    PollingInterval = 9.0;
    ZapiszZbiorKonfiguracyjny(ConfigFilePath);
    setrlimit(RLIMIT_FSIZE, &saved);
    // The old content survives byte for byte, so the target is not truncated before the new
    // content is complete.
    EXPECT_EQ(ReadAll(File()), old);
}

TEST_F(ConfigFileTest, WritingReplacesThePreviousContentAndLeavesNoTemporaryFile) {
    // Starting from a file far longer than the new one shows no old tail is left behind.
    WriteAll(File(), std::string(5000, 'x'));
    ZapiszZbiorKonfiguracyjny(ConfigFilePath);
    EXPECT_EQ(WrittenLines().size(), 13u);
    // Whatever its temporary file was called, the folder holds the configuration file alone.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(DataDirPath()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"KTR218user.kfg"});
}

} // namespace
