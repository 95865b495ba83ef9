// Files and directories reached through Windows paths.
#include "platform/files.h"
#include "support/temp_prefix.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// prefix_ is declared after machine_, so it is initialised only once the temporary prefix exists.
// SetUp makes C:\Data through its Windows path, and every test starts with that folder present.
class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override { machine_.mkdir("C:\\Data"); }
    // WriteHost and ReadHost reach the host path under the prefix directly, without the code under
    // test, so they can prepare and check files independently of it.
    void WriteHost(const std::string& rel, const std::string& bytes) {
        WriteFile(prefix_ + "/" + rel, bytes);
    }
    std::string ReadHost(const std::string& rel) { return ReadFile(prefix_ + "/" + rel); }

    TempPrefix machine_;
    std::string prefix_ = machine_.path().string();
};

// Traced with a limit of 10: "one\r\n" gives 3 and "two\n" gives 3. The lone "\r\n" gives 0 and an
// empty string. "0123456789ABC" gives 10, and its "ABC" is dropped, since the next read starts at
// "ab\rc". A lone CR stays inside the line. "last", with no newline, gives 4, and every read after
// the end gives -2.
TEST_F(FilesTest, ReadLineTakesLfAndCrLfAndCutsLongLines) {
    WriteHost("c/Data/lines.txt", "one\r\ntwo\n\r\n0123456789ABC\nab\rc\nlast");
    int h = CVI_OpenFile("C:\\data\\LINES.TXT", VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_ASCII);
    ASSERT_GE(h, 0);
    struct Expect {
        int result;
        const char* text;
    };
    const Expect lines[] = {{3, "one"},   {3, "two"},  {0, ""},       {10, "0123456789"},
                            {4, "ab\rc"}, {4, "last"}, {-2, nullptr}, {-2, nullptr}};
    char buf[11];
    for (const Expect& e : lines) {
        // Filling the buffer with 'z' first makes EXPECT_STREQ fail unless ReadLine writes its own
        // terminator.
        std::memset(buf, 'z', sizeof buf);
        ASSERT_EQ(ReadLine(h, buf, 10), e.result);
        if (e.text) {
            EXPECT_STREQ(buf, e.text);
        }
    }
    EXPECT_EQ(CVI_CloseFile(h), 0);
}

// "abcd\r\n" read with a limit of 3 gives "abc". The leftover "d\r\n" is skipped through its LF,
// so the next read reaches the end of the file (-2) and does not return an empty line.
TEST_F(FilesTest, CrOfACutLineIsNotTakenForItsEnd) {
    WriteHost("c/Data/cut.txt", "abc\r\nabcd\r\n");
    int h = CVI_OpenFile("C:\\Data\\cut.txt", VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_ASCII);
    ASSERT_GE(h, 0);
    char buf[4];
    EXPECT_EQ(ReadLine(h, buf, 3), 3);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(ReadLine(h, buf, 3), 3);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(ReadLine(h, buf, 3), -2);
    CVI_CloseFile(h);
}

TEST_F(FilesTest, WriteModesTruncateAppendAndKeepRawBytes) {
    int h = CVI_OpenFile("C:\\Data\\out.kfg", VAL_WRITE_ONLY, VAL_TRUNCATE, VAL_ASCII);
    ASSERT_GE(h, 0);
    // WriteLine adds a newline to the 9 bytes it is given, so it returns 10.
    EXPECT_EQ(WriteLine(h,
                        "# Temp \xB0"
                        "C",
                        9),
              10);
    EXPECT_EQ(CVI_CloseFile(h), 0);
    h = CVI_OpenFile("C:\\DATA\\OUT.KFG", VAL_WRITE_ONLY, VAL_APPEND, VAL_ASCII);
    ASSERT_GE(h, 0);
    EXPECT_EQ(WriteFile(h, "tail", 4), 4);
    EXPECT_EQ(CVI_CloseFile(h), 0);
    EXPECT_EQ(ReadHost("c/Data/out.kfg"), "# Temp \xB0"
                                          "C\ntail");

    // With read-write and truncate, the write leaves the pointer at 6. Seeking to 2 and reading
    // gives "cdef" up to the end of the file. SetFilePtr with VAL_END returns the absolute offset,
    // 6.
    h = CVI_OpenFile("C:\\Data\\out.kfg", VAL_READ_WRITE, VAL_TRUNCATE, VAL_ASCII);
    ASSERT_GE(h, 0);
    EXPECT_EQ(WriteFile(h, "abcdef", 6), 6);
    EXPECT_EQ(SetFilePtr(h, 2, VAL_ABS), 2);
    char buf[8];
    EXPECT_EQ(ReadLine(h, buf, 7), 4);
    EXPECT_STREQ(buf, "cdef");
    EXPECT_EQ(SetFilePtr(h, 0, VAL_END), 6);
    EXPECT_EQ(CVI_CloseFile(h), 0);
    EXPECT_EQ(ReadHost("c/Data/out.kfg"), "abcdef");
}

// Bad paths and handles that were never opened all return -1, and no call here crashes.
TEST_F(FilesTest, FailuresAreReportedNotCrashed) {
    EXPECT_EQ(CVI_OpenFile("C:\\Data\\missing.txt", VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_ASCII), -1);
    EXPECT_EQ(CVI_OpenFile("C:\\NoDir\\new.txt", VAL_WRITE_ONLY, VAL_TRUNCATE, VAL_ASCII), -1);
    EXPECT_EQ(CVI_OpenFile(nullptr, VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_ASCII), -1);
    char buf[4];
    EXPECT_EQ(ReadLine(-1, buf, 3), -1);
    EXPECT_EQ(ReadLine(12345, buf, 3), -1);
    EXPECT_EQ(WriteFile(0, "x", 1), -1);
    EXPECT_EQ(CVI_CloseFile(7777), -1);
    EXPECT_EQ(DeleteFile("C:\\Data\\missing.txt"), -1);
    EXPECT_EQ(RenameFile("C:\\Data\\missing.txt", "C:\\Data\\other.txt"), -1);
}

// A pipe (with no writer, which would hold a blocking open for good), a directory or a
// device in a file's place is refused at once, for reading and for writing; so is a link in
// the place of a file opened for writing.
TEST_F(FilesTest, OnlyRegularFilesOpenAndWritesNeverFollowALink) {
    // Nothing opens the fifo's write end. target.txt sits behind link.txt, and its content is
    // checked afterwards to show that no write went through the link.
    ASSERT_EQ(mkfifo((prefix_ + "/c/Data/pipe.kfg").c_str(), 0600), 0);
    WriteHost("c/Data/target.txt", "kept\n");
    fs::create_symlink(prefix_ + "/c/Data/target.txt", prefix_ + "/c/Data/link.txt");
    struct Case {
        const char* path;
        int mode, action;
    };
    const Case refused[] = {
        {"C:\\Data\\pipe.kfg", VAL_READ_ONLY, VAL_OPEN_AS_IS},
        {"C:\\Data\\pipe.kfg", VAL_READ_WRITE, VAL_APPEND},
        {"C:\\Data", VAL_READ_ONLY, VAL_OPEN_AS_IS},
        {"/dev/zero", VAL_READ_ONLY, VAL_OPEN_AS_IS},
        {"C:\\Data\\link.txt", VAL_READ_WRITE, VAL_APPEND},
        {"C:\\Data\\link.txt", VAL_WRITE_ONLY, VAL_TRUNCATE},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(CVI_OpenFile(c.path, c.mode, c.action, VAL_ASCII), -1);
    }
    std::string content;
    EXPECT_EQ(ReadFileContents("C:\\Data\\pipe.kfg", &content, 100), -1);
    EXPECT_EQ(ReadHost("c/Data/target.txt"), "kept\n");
    // Reading, unlike writing, follows the link to target.txt.
    int h = CVI_OpenFile("C:\\Data\\link.txt", VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_ASCII);
    EXPECT_GE(h, 0) << "a link is followed for reading";
    CVI_CloseFile(h);
}

// Whatever the umask lets through, files are created 0644 and directories 0755.
TEST_F(FilesTest, CreatedFilesAndDirectoriesHaveFixedModes) {
    // With a umask of 0, the modes come only from the code under test. The old mask is restored
    // before any ASSERT, so a failure cannot leave the process with a umask of 0.
    mode_t old = umask(0);
    int h = CVI_OpenFile("C:\\Data\\new.txt", VAL_WRITE_ONLY, VAL_TRUNCATE, VAL_ASCII);
    int made = MakeDir("C:\\Data\\Sub");
    int replaced = ReplaceFileContents("C:\\Data\\whole.txt", "x", 1);
    umask(old);
    ASSERT_GE(h, 0);
    CVI_CloseFile(h);
    ASSERT_EQ(made, 0);
    ASSERT_EQ(replaced, 0);
    EXPECT_EQ(fs::status(prefix_ + "/c/Data/new.txt").permissions(), fs::perms(0644));
    EXPECT_EQ(fs::status(prefix_ + "/c/Data/Sub").permissions(), fs::perms(0755));
    EXPECT_EQ(fs::status(prefix_ + "/c/Data/whole.txt").permissions(), fs::perms(0644));
}

// Every name here differs in case from the file on disk. The rename over config.KFG replaces
// Config.kfg and keeps its spelling, and FileExists then reports 12 bytes, the length of "new
// contents". After the delete, GetFileInfo returns 0 because the file is gone.
TEST_F(FilesTest, RenameReplacesTheTargetAndInfoDeleteFollow) {
    WriteHost("c/Data/Config.kfg", "old");
    WriteHost("c/Data/config.tmp", "new contents");
    long size = -1;
    EXPECT_EQ(GetFileInfo("C:\\Data\\CONFIG.KFG", &size), 1);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(RenameFile("C:\\Data\\config.tmp", "c:\\data\\config.KFG"), 0);
    EXPECT_EQ(ReadHost("c/Data/Config.kfg"), "new contents");
    EXPECT_FALSE(fs::exists(prefix_ + "/c/Data/config.tmp"));
    EXPECT_EQ(FileExists("C:\\Data\\Config.kfg", &size), 1);
    EXPECT_EQ(size, 12);
    EXPECT_EQ(DeleteFile("C:\\Data\\config.kfg"), 0);
    EXPECT_EQ(GetFileInfo("C:\\Data\\Config.kfg", &size), 0);
}

// The drive keeps its colon, the directory keeps its leading and trailing separators, and '/'
// splits like '\'. A missing part comes back empty, and null outputs are skipped.
TEST(SplitPath, SplitsDriveDirectoryAndName) {
    struct Case {
        const char *path, *drive, *dir, *name;
    };
    const Case cases[] = {
        {"C:\\ProgramData\\MERIDAX\\x.kfg", "C:", "\\ProgramData\\MERIDAX\\", "x.kfg"},
        {"P:\\Vexa\\LWCVI\\", "P:", "\\Vexa\\LWCVI\\", ""},
        {"\\Orlix\\OrlixG.Uir", "", "\\Orlix\\", "OrlixG.Uir"},
        {"/usr/share/x.uir", "", "/usr/share/", "x.uir"},
        {"name.txt", "", "", "name.txt"},
        {"C:name.txt", "C:", "", "name.txt"},
    };
    for (const Case& c : cases) {
        char drive[8], dir[MAX_PATHNAME_LEN], name[MAX_PATHNAME_LEN];
        ASSERT_EQ(SplitPath(c.path, drive, dir, name), 0);
        EXPECT_STREQ(drive, c.drive) << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
    }
    char name[MAX_PATHNAME_LEN];
    EXPECT_EQ(SplitPath("C:\\a\\b.txt", nullptr, nullptr, name), 0);
    EXPECT_STREQ(name, "b.txt");
}

TEST_F(FilesTest, DirectoriesAndTheProgramsOwnFolder) {
    char cwd[MAX_PATHNAME_LEN];
    // The current folder is saved so SetDir(cwd) can restore it, and later tests are not left
    // inside C:\Data\New.
    ASSERT_EQ(GetDir(cwd), 0);
    EXPECT_EQ(MakeDir("C:\\Data\\New"), 0);
    EXPECT_EQ(MakeDir("C:\\Data\\New"), -1);
    EXPECT_EQ(SetDir("c:\\DATA\\new"), 0);
    char now[MAX_PATHNAME_LEN];
    ASSERT_EQ(GetDir(now), 0);
    EXPECT_EQ(fs::canonical(now), fs::canonical(prefix_ + "/c/Data/New"));
    EXPECT_EQ(SetDir("C:\\Data\\Absent"), -1);
    ASSERT_EQ(SetDir(cwd), 0);

    char dir[MAX_PATHNAME_LEN];
    ASSERT_EQ(GetProjectDir(dir), 0);
    EXPECT_EQ(fs::canonical(dir), fs::canonical(ORLIX_BIN_DIR));
    // readlink writes no terminator, so the buffer is zeroed and one byte is kept free for it.
    char exe[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    std::string self = fs::path(exe).filename().string();
    char full[MAX_PATHNAME_LEN];
    // The test binary sits in the project folder, so its own file name resolves to a full path
    // there, while an absent name gives -1.
    EXPECT_EQ(GetFullPathFromProject(self.c_str(), full), 0);
    EXPECT_EQ(fs::path(full), fs::path(dir) / self);
    EXPECT_EQ(GetFullPathFromProject("no such file.uir", full), -1);
}

} // namespace
