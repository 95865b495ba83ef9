/*
 * Tests Vexa_ZbierzInfoOSystemie, which fills the library's global path buffers from the program
 * name, the Windows version it reads, and the presence of the panel file. It also tests
 * Vexa_CheckIfDirectoryExist. The fixture writes a panel file named after the process id beside
 * the test binary and gives ProgramName a relative directory part. The ORLIX_WINVER variable sets
 * the Windows version for each case, and the data directory and association path follow it. A
 * missing panel file fails with 11 and clears every derived path.
 */
#include "vexa/sysinfo.h"
#include "vexa_fixture.h"

#include "platform/files.h"

#include <algorithm>
#include <fstream>
#include <unistd.h>

namespace {

const char kErrorTitle[] = "Wystąpił błąd.";

// The program's panel file, created beside the test program under a name of this
// process's own so that parallel test runs do not meet.
class SysInfoTest : public VexaPrefixTest {
  protected:
    void SetUp() override {
        VexaPrefixTest::SetUp();
        name_ = "VexaProbe" + std::to_string(getpid());
        panel_ = std::filesystem::path(ORLIX_BIN_DIR) / (name_ + "_G.uir");
        // A minimal panel is enough, because these tests only depend on the file being present.
        std::ofstream(panel_) << "<ui/>\n";
        // The directory part ../some/dir/ plays no role: ProjectDir is still expected to be the
        // test binary's folder.
        std::snprintf(ProgramName, sizeof ProgramName, "../some/dir/%s", name_.c_str());
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove(panel_, ec);
        // Clearing the variable keeps one case's Windows version from reaching the next test.
        unsetenv("ORLIX_WINVER");
        VexaPrefixTest::TearDown();
    }
    std::string name_;
    std::filesystem::path panel_;
};

struct VersionCase {
    const char* winver;
    const char* dataDir;
    bool hasAssociates;
};

// Labels each parameter in gtest output by its Windows version.
void PrintTo(const VersionCase& c, std::ostream* os) {
    *os << "Windows " << c.winver;
}

class DataDirByVersion : public SysInfoTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(DataDirByVersion, BuildsEveryPath) {
    const VersionCase& c = GetParam();
    setenv("ORLIX_WINVER", c.winver, 1);
    ASSERT_EQ(Vexa_ZbierzInfoOSystemie(name_.c_str()), 0);

    EXPECT_TRUE(RecordedPopups().empty());
    EXPECT_EQ(std::filesystem::path(ProjectDir), std::filesystem::path(ORLIX_BIN_DIR));
    // Only the file name of the invoked program is joined to the directory.
    EXPECT_EQ(std::string(ProgramFilePath), std::string(ProjectDir) + "\\" + name_);
    EXPECT_EQ(std::string(IconFilePath), std::string(ProjectDir) + "\\" + name_ + ".ico");
    EXPECT_TRUE(std::filesystem::equivalent(PanelFilePath, panel_));
    EXPECT_STREQ(DataDir, c.dataDir);
    // The config file is the program name plus .kfg, placed in the version's data directory.
    EXPECT_EQ(std::string(ConfigFilePath), std::string(c.dataDir) + "\\" + name_ + ".kfg");
    EXPECT_EQ(std::string(SerialAssociatesFilePath),
              c.hasAssociates ? std::string(VEXA_DATA_DIR_NT6) + "\\serial number associates.txt"
                              : std::string());
}

INSTANTIATE_TEST_SUITE_P(Versions, DataDirByVersion,
                         ::testing::Values(VersionCase{"5.0", VEXA_DATA_DIR_NT5, false},
                                           VersionCase{"5.1", VEXA_DATA_DIR_NT5, false},
                                           VersionCase{"5.2", "",
                                                       false}, // ConfigFilePath begins with "\"
                                           VersionCase{"6.1", VEXA_DATA_DIR_NT6, true},
                                           VersionCase{"10.0", VEXA_DATA_DIR_NT6, true}),
                         [](const ::testing::TestParamInfo<VersionCase>& info) {
                             std::string name = std::string("Windows") + info.param.winver;
                             // Parameter names may not contain '.', so "5.1" becomes Windows5_1.
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

TEST_F(SysInfoTest, MissingPanelFileGives11AndSetsNoDataPath) {
    ASSERT_EQ(Vexa_ZbierzInfoOSystemie(name_.c_str()), 0);
    std::filesystem::remove(panel_);

    // The first call filled every path. After the panel file is removed, the second call returns
    // 11 and clears the paths that the first call set.
    EXPECT_EQ(Vexa_ZbierzInfoOSystemie(name_.c_str()), 11);

    ASSERT_EQ(RecordedPopups().size(), 1u);
    EXPECT_EQ(RecordedPopups()[0].title, kErrorTitle);
    EXPECT_EQ(RecordedPopups()[0].text,
              "Nie możliwe jest odnalezienie zbioru z grafiką interfejsu użytkownika.");
    EXPECT_STREQ(PanelFilePath, "");
    EXPECT_STREQ(DataDir, "");
    EXPECT_STREQ(ConfigFilePath, "");
    EXPECT_STREQ(SerialAssociatesFilePath, "");
}

class CheckDirectoryTest : public VexaPrefixTest {
  protected:
    void SetUp() override {
        VexaPrefixTest::SetUp();
        std::filesystem::create_directories(prefix_ / "c" / "Data");
        // The working directory is recorded so TearDown can restore it even if a check changes it.
        start_ = std::filesystem::current_path();
    }
    void TearDown() override {
        std::filesystem::current_path(start_);
        VexaPrefixTest::TearDown();
    }
    std::filesystem::path start_;
};

TEST_F(CheckDirectoryTest, LeavesTheWorkingDirectoryAsItWas) {
    struct Case {
        const char* path;
        int create;
        const char* expectCreated; // under the prefix, or nullptr when nothing appears
    } cases[] = {
        {"C:\\Data", 0, "c/Data"},           {"C:\\Data", 1, "c/Data"},
        {"C:\\Data\\New", 0, nullptr},       {"C:\\Data\\New", 1, "c/Data/New"},
        {"C:\\Missing\\Deeper", 1, nullptr}, // one level only: the parent must exist
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Every call returns 0, whether or not the directory existed or could be made. With 0 as
        // the second argument the call only checks, and with 1 it creates the last level.
        EXPECT_EQ(Vexa_CheckIfDirectoryExist(c.path, c.create), 0);
        EXPECT_EQ(std::filesystem::current_path(), start_);
        if (c.expectCreated != nullptr) {
            EXPECT_TRUE(std::filesystem::is_directory(prefix_ / c.expectCreated));
        }
    }
    EXPECT_FALSE(std::filesystem::exists(prefix_ / "c" / "Missing"));
    std::filesystem::remove(prefix_ / "c" / "Data" / "New");
    // After removal, a check without creation leaves the directory absent, which shows that 0
    // never creates it.
    EXPECT_EQ(Vexa_CheckIfDirectoryExist("C:\\Data\\New", 0), 0);
    EXPECT_FALSE(std::filesystem::exists(prefix_ / "c" / "Data" / "New"));
}

} // namespace
