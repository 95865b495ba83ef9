// Replacing a file in one step: the new content or the old, and nothing written through
// a link.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The file is read in binary mode, so every byte, including those above 0x7f, is compared exactly
// as written.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class ReplaceFile : public ::testing::Test {
  protected:
    // mkdtemp gives each test a fresh folder, and ORLIX_PREFIX points the code under test at it,
    // so that a drive path such as C:\ProgramData lands under prefix_/c. The previous value is
    // saved so TearDown can put it back.
    void SetUp() override {
        char tmpl[] = "/tmp/orlix-replace-XXXXXX";
        prefix_ = mkdtemp(tmpl);
        const char* old = getenv("ORLIX_PREFIX");
        oldPrefix_ = old ? old : "";
        setenv("ORLIX_PREFIX", prefix_.c_str(), 1);
        fs::create_directories(prefix_ / "c/ProgramData/MERIDAX SoftWare Data");
    }
    void TearDown() override {
        // Owner rights come back first, because a test may leave the data folder read-only and
        // remove_all could not then delete what is inside it.
        fs::permissions(data(), fs::perms::owner_all);
        fs::remove_all(prefix_);
        // An ORLIX_PREFIX that was set but empty is restored as unset.
        if (oldPrefix_.empty())
            unsetenv("ORLIX_PREFIX");
        else
            setenv("ORLIX_PREFIX", oldPrefix_.c_str(), 1);
    }
    fs::path data() const { return prefix_ / "c/ProgramData/MERIDAX SoftWare Data"; }
    // The length is passed as a count, so an empty text and bytes such as zero go through
    // unchanged.
    int Replace(const char* path, const std::string& text) {
        return ReplaceFileContents(path, text.data(), static_cast<int>(text.size()));
    }

    fs::path prefix_;
    std::string oldPrefix_;
};

// The path matches the existing file without regard to case, and the file keeps its own name. A
// count of one entry shows that no second file or leftover temporary file was made. An empty text
// gives a file of zero bytes.
TEST_F(ReplaceFile, WindowsPathIsReplacedInItsExistingCase) {
    std::ofstream(data() / "KTR218user.kfg") << "old";
    ASSERT_EQ(Replace("C:\\PROGRAMDATA\\meridax software data\\ktr218USER.KFG", "new\xb0"), 0);
    EXPECT_EQ(ReadAll(data() / "KTR218user.kfg"), "new\xb0");
    EXPECT_EQ(std::distance(fs::directory_iterator(data()), fs::directory_iterator()), 1);
    ASSERT_EQ(Replace("C:\\ProgramData\\MERIDAX SoftWare Data\\Empty.txt", ""), 0);
    EXPECT_EQ(fs::file_size(data() / "Empty.txt"), 0u);
}

// Each failure returns -1. A missing folder is not created, and the old content and the lone entry
// stay as they were.
TEST_F(ReplaceFile, FailureLeavesTheOldContentAndNoTemporaryFile) {
    std::ofstream(data() / "KTR218user.kfg") << "old";
    EXPECT_EQ(Replace("C:\\NoSuchDir\\KTR218user.kfg", "new"), -1);
    EXPECT_FALSE(fs::exists(prefix_ / "c/NoSuchDir"));
    if (geteuid() != 0) { // root writes into a read-only folder all the same
        fs::permissions(data(), fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(Replace("C:\\ProgramData\\MERIDAX SoftWare Data\\KTR218user.kfg", "new"), -1);
        fs::permissions(data(), fs::perms::owner_all);
    }
    EXPECT_EQ(ReadAll(data() / "KTR218user.kfg"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(data()), fs::directory_iterator()), 1);
    EXPECT_EQ(ReplaceFileContents(nullptr, "x", 1), -1);
    EXPECT_EQ(ReplaceFileContents("C:\\x.txt", nullptr, 1), -1);
}

// The link itself is swapped for a regular file holding the new text, and the file it pointed at
// keeps "keep me".
TEST_F(ReplaceFile, LinkAtThePathIsReplacedAndItsTargetKept) {
    const fs::path victim = prefix_ / "victim";
    std::ofstream(victim) << "keep me";
    fs::create_symlink(victim, data() / "KTR218user.kfg");
    ASSERT_EQ(Replace("C:\\ProgramData\\MERIDAX SoftWare Data\\KTR218user.kfg", "ours"), 0);
    EXPECT_FALSE(fs::is_symlink(data() / "KTR218user.kfg"));
    EXPECT_EQ(ReadAll(data() / "KTR218user.kfg"), "ours");
    EXPECT_EQ(ReadAll(victim), "keep me");
}

} // namespace
