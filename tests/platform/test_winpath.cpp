// Windows paths, drives, COM ports and the reported Windows version on this host.
#include "platform/utility.h"
#include "platform/winpath.h"
#include "support/temp_prefix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Each case gets a fresh temporary prefix with one folder per drive letter, and the names there
// use mixed case so that lookups can be checked for matching without regard to case.
class WinPathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The spellings created here are what the mapped results must reproduce, whatever case the
        // Windows path uses.
        Touch("c/ProgramData/MERIDAX SoftWare Data/KTR218user.kfg");
        Touch("c/Orlix.Kfg");
        // A non-ASCII folder name checks that matching without regard to case also covers letters
        // outside ASCII, such as Ą and Ł.
        Touch("c/Dane Wystąpił/a.txt");
        fs::create_directories(prefix_ + "/p/Vexa/LWCVI");
    }
    // Creates the parent folders first, because an ofstream cannot open a file in a missing
    // directory; one byte is written so the file exists.
    void Touch(const std::string& rel) {
        fs::path p = prefix_ + "/" + rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
    // The buffer is large enough for every case here, so a nonzero result means the mapping itself
    // failed.
    std::string Map(const char* path) {
        char out[1024];
        EXPECT_EQ(MapWindowsPath(path, out, sizeof out), 0) << path;
        return out;
    }

    TempPrefix machine_;
    // Declared after machine_, so it is initialised from a prefix that already exists.
    std::string prefix_ = machine_.path().string();
};

TEST_F(WinPathTest, MapsDrivesAndMatchesExistingNamesIgnoringCase) {
    struct Case {
        const char* windows;
        std::string host; // relative to the prefix unless it starts with "/"
    };
    // Drive letters become lowercase folders under the prefix. Existing components take their
    // spelling on disk, and new ones keep the spelling given. A path without a drive goes to c.
    // Forward and doubled separators are accepted, and a trailing separator is kept.
    const Case cases[] = {
        {"C:\\Orlix.Kfg", "c/Orlix.Kfg"},
        {"c:\\ORLIX.KFG", "c/Orlix.Kfg"},
        {"C:\\programdata\\meridax software data\\KTR218user.kfg",
         "c/ProgramData/MERIDAX SoftWare Data/KTR218user.kfg"},
        // A new file keeps the name it was given; existing folders keep theirs.
        {"C:\\PROGRAMDATA\\Meridax SoftWare Data\\New Name.Kfg",
         "c/ProgramData/MERIDAX SoftWare Data/New Name.Kfg"},
        {"C:\\ProgramData\\NewDir\\Sub\\x.TXT", "c/ProgramData/NewDir/Sub/x.TXT"},
        {"\\Orlix\\SoftWare\\LWCVI\\OrlixG.Uir", "c/Orlix/SoftWare/LWCVI/OrlixG.Uir"},
        {"P:\\vexa\\lwcvi\\", "p/Vexa/LWCVI/"},
        {"d:/data\\x.dat", "d/data/x.dat"},
        {"C:\\dane WYSTĄPIŁ\\A.TXT", "c/Dane Wystąpił/a.txt"},
        {"C:\\\\ProgramData\\\\", "c/ProgramData/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Map(c.windows), prefix_ + "/" + c.host) << c.windows;
}

// ".." stops at the drive's root as on Windows, so no path leaves its drive's folder.
TEST_F(WinPathTest, DotDotStopsAtTheDrivesRoot) {
    struct Case {
        const char* windows;
        const char* host; // relative to the prefix
    };
    // Traced for the first case: C: gives c, each .. at the root stays at c, and then etc and
    // hostname are added, giving c/etc/hostname under the prefix and never above it. C:..\\..\\x
    // is also taken from the drive's root.
    const Case cases[] = {
        {"C:\\..\\..\\..\\etc\\hostname", "c/etc/hostname"},
        {"C:\\..", "c"},
        {"C:\\ProgramData\\..\\..\\..\\Orlix.Kfg", "c/Orlix.Kfg"},
        {"c:\\programdata\\.\\..\\orlix.kfg", "c/Orlix.Kfg"},
        {"C:\\New\\..\\programdata\\", "c/ProgramData/"},
        {"C:..\\..\\x", "c/x"},
        {"P:\\Vexa\\..\\..\\c\\Orlix.Kfg", "p/c/Orlix.Kfg"},
        {"d:/../../../tmp", "d/tmp"},
        {"\\..\\..\\etc\\passwd", "c/etc/passwd"},
        {"\\Orlix\\..\\..\\Orlix.Kfg", "c/Orlix.Kfg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Map(c.windows), prefix_ + "/" + c.host) << c.windows;
    // A relative path stays relative to the current directory.
    EXPECT_EQ(Map("..\\a\\.\\b"), "../a/b");
    // Without a drive a leading .. survives: a and the first .. cancel, the second .. remains, and
    // the result is ../b.
    EXPECT_EQ(Map("a\\..\\..\\b"), "../b");
}

TEST_F(WinPathTest, HostAndRelativePathsStayOnTheHost) {
    // A path that already starts with / stays a host path; only its backslashes become slashes.
    EXPECT_EQ(Map("/tmp/some\\file.txt"), "/tmp/some/file.txt");
    EXPECT_EQ(Map("Orlix_01.Gkp"), "Orlix_01.Gkp");
    EXPECT_EQ(Map("sub\\name.txt"), "sub/name.txt");
}

TEST_F(WinPathTest, ResultThatDoesNotFitIsAnError) {
    char small[8];
    // Each call needs more than the eight bytes given, and -1 is expected instead of truncated
    // output.
    EXPECT_EQ(MapWindowsPath("C:\\Orlix.Kfg", small, sizeof small), -1);
    EXPECT_EQ(GetPrefixDir(small, sizeof small), -1);
    EXPECT_EQ(MapComPort(1, small, 4), -1);
}

TEST_F(WinPathTest, PrefixFallsBackToXdgDataHomeThenHome) {
    ScopedEnv xdg("XDG_DATA_HOME"), home("HOME");
    char out[1024];
    // With the fixture's prefix in place that prefix comes first. Once ORLIX_PREFIX is removed,
    // XDG_DATA_HOME plus /orlix is used, and once that is removed, HOME plus /.local/share/orlix.
    ASSERT_EQ(GetPrefixDir(out, sizeof out), 0);
    EXPECT_EQ(std::string(out), prefix_);

    unsetenv("ORLIX_PREFIX");
    setenv("XDG_DATA_HOME", "/xdg/data", 1);
    ASSERT_EQ(GetPrefixDir(out, sizeof out), 0);
    EXPECT_EQ(std::string(out), "/xdg/data/orlix");

    unsetenv("XDG_DATA_HOME");
    setenv("HOME", "/home/someone", 1);
    ASSERT_EQ(GetPrefixDir(out, sizeof out), 0);
    EXPECT_EQ(std::string(out), "/home/someone/.local/share/orlix");
    // Drive mapping builds on the same fallback prefix, so c/Orlix.Kfg is appended to the folder
    // under HOME.
    ASSERT_EQ(MapWindowsPath("C:\\Orlix.Kfg", out, sizeof out), 0);
    EXPECT_EQ(std::string(out), "/home/someone/.local/share/orlix/c/Orlix.Kfg");
}

// COMn is looked up first in the variable ORLIX_COMn, then as an entry named comn in the prefix,
// and then as a serial device.
TEST_F(WinPathTest, ComPortFromVariableThenPrefixLinkThenTtyS) {
    ScopedEnv com3("ORLIX_COM3"), com4("ORLIX_COM4"), com5("ORLIX_COM5");
    setenv("ORLIX_COM3", "/dev/pts/77", 1);
    unsetenv("ORLIX_COM4");
    unsetenv("ORLIX_COM5");
    fs::create_symlink("/dev/ttyUSB0", prefix_ + "/com4"); // dangling is fine: it exists

    char out[256];
    ASSERT_EQ(MapComPort(3, out, sizeof out), 0);
    EXPECT_EQ(std::string(out), "/dev/pts/77");
    ASSERT_EQ(MapComPort(4, out, sizeof out), 0);
    EXPECT_EQ(std::string(out), prefix_ + "/com4");
    ASSERT_EQ(MapComPort(5, out, sizeof out), 0);
    // Numbering shifts by one: COM5, with neither a variable nor a link, becomes /dev/ttyS4.
    EXPECT_EQ(std::string(out), "/dev/ttyS4");
    // Port 0 is refused with -1.
    EXPECT_EQ(MapComPort(0, out, sizeof out), -1);
}

TEST(WinOSVersion, ComesFromTheEnvironment) {
    ScopedEnv guard("ORLIX_WINVER");
    struct Case {
        const char* value; // nullptr: unset
        int result, major, minor;
    };
    // An unset variable gives 10.0 with result 0, and a missing minor part reads as 0. Text that
    // is not a whole version returns -1 and still writes 10 and 0.
    const Case cases[] = {
        {nullptr, 0, 10, 0}, {"6.1", 0, 6, 1},   {"5.1", 0, 5, 1},
        {"6", 0, 6, 0},      {"abc", -1, 10, 0}, {"6.1x", -1, 10, 0},
    };
    for (const Case& c : cases) {
        if (c.value)
            setenv("ORLIX_WINVER", c.value, 1);
        else
            unsetenv("ORLIX_WINVER");
        // Starting both at -1 shows that the call writes both outputs even when it returns -1.
        int major = -1, minor = -1;
        EXPECT_EQ(GetWinOSVersion(&major, &minor), c.result) << (c.value ? c.value : "unset");
        EXPECT_EQ(major, c.major);
        EXPECT_EQ(minor, c.minor);
    }
}

} // namespace
