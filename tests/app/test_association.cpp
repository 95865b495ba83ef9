/*
 * Checks Fun_WriteAssociation, which appends one registration record to a shared associations file
 * in the data directory. Before each test the fixture fills the program and icon paths. Record()
 * spells out the exact bytes one successful call adds, so each test compares the whole file. The
 * tests cover repeated runs, an existing file, a link in the file's place, an older Windows
 * version set through the environment, and cases that make the call return 1 with one popup.
 */
#include "app_fixture.h"

#include <cstring>

namespace {

using apptest::Popups;
using apptest::ReadAll;
using apptest::WriteAll;

class AssociationTest : public apptest::AppTest {
  protected:
    // Record() repeats these two paths byte for byte, so changing one here means changing it there
    // too.
    void SetUp() override {
        AppTest::SetUp();
        std::strcpy(ProgramFilePath, "/opt/meridax tools/KTR218user");
        std::strcpy(IconFilePath, "/opt/meridax tools/KTR218user.ico");
    }
    std::filesystem::path File() const { return DataDirPath() / "Orlix Programs Associates.kfg"; }
    // The record begins with a newline, so every appended record leaves an empty line after
    // whatever text came before it.
    static std::string Record() {
        return "\n# 01D8\tGUID:" KTR218_GUID "\tProgram:\"/opt/meridax tools/KTR218user\""
               "\tIcon:\"/opt/meridax tools/KTR218user.ico\"\tLabel:\"User program for ZigBee "
               "Coordinator of Sampling Pump Module, model KTR218, software version:1.01\"\n";
    }
};

// A second call adds a second identical record rather than skipping or replacing the first. The
// GUID must be 38 characters long, the length of a braced GUID text.
TEST_F(AssociationTest, EveryRunAppendsTheSameRecord) {
    std::filesystem::create_directories(DataDirPath());
    EXPECT_EQ(Fun_WriteAssociation(), 0);
    EXPECT_EQ(Fun_WriteAssociation(), 0);
    EXPECT_EQ(ReadAll(File()), Record() + Record());
    EXPECT_TRUE(Popups().empty());
    EXPECT_EQ(std::string(KTR218_GUID).size(), 38u);
}

// The existing line's own newline plus the record's leading newline give the empty line between
// them.
TEST_F(AssociationTest, AppendsAfterAnExistingFileWithAnEmptyLineBetween) {
    WriteAll(File(), "# 0100\tGUID:{x}\n");
    EXPECT_EQ(Fun_WriteAssociation(), 0);
    EXPECT_EQ(ReadAll(File()), "# 0100\tGUID:{x}\n" + Record());
}

// A link planted in the file's place is not written through: the registration fails.
TEST_F(AssociationTest, ALinkInTheFilesPlaceIsNotFollowed) {
    std::filesystem::create_directories(DataDirPath());
    const std::filesystem::path target = DataDirPath() / "elsewhere.txt";
    WriteAll(target, "kept\n");
    std::filesystem::create_symlink(target, File());
    // The target still holding only "kept\n" shows that nothing was appended through the link.
    EXPECT_EQ(Fun_WriteAssociation(), 1);
    EXPECT_EQ(ReadAll(target), "kept\n");
    EXPECT_EQ(Popups().size(), 1u);
}

// Version 5.1 selects the Documents and Settings folder under the test prefix. That folder is
// created first, because a missing data directory makes the call fail.
TEST_F(AssociationTest, OlderWindowsUsesDocumentsAndSettings) {
    setenv("ORLIX_WINVER", "5.1", 1);
    auto dir = prefix / "c" / "Documents and Settings" / "MERIDAX SoftWare Data";
    std::filesystem::create_directories(dir);
    EXPECT_EQ(Fun_WriteAssociation(), 0);
    EXPECT_EQ(ReadAll(dir / "Orlix Programs Associates.kfg"), Record());
}

// Each version must fail the same way, whether through the absent directory or the version itself:
// one error popup, and no data directory made. Popups are cleared on each pass so the count is per
// version.
TEST_F(AssociationTest, MissingDirectoryOrUnsupportedVersionFails) {
    for (const char* version : {"10.0", "5.2", "4.0"}) {
        SCOPED_TRACE(version);
        setenv("ORLIX_WINVER", version, 1);
        Popups().clear();
        EXPECT_EQ(Fun_WriteAssociation(), 1);
        ASSERT_EQ(Popups().size(), 1u);
        EXPECT_EQ(Popups()[0].title, "Error occured.");
        EXPECT_EQ(Popups()[0].text,
                  "Uninstall this software, install MERIDAX USB SoftWare luncher, "
                  "and after that install this software again");
        EXPECT_FALSE(std::filesystem::exists(DataDirPath()));
    }
}

} // namespace
