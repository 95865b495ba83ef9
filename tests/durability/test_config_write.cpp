// The configuration file written at quit is always whole and always ours: a writer killed
// with SIGKILL at random moments never leaves it empty, cut short or replaced by another
// file, and links planted beside it or in its place are never written through.
#include "app/app.h"
#include "vexa/sysinfo.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <random>
#include <regex>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Empty when text is a whole configuration file as the writer makes it, else what is wrong.
std::string WhatIsWrong(const std::string& text) {
    const std::string b0(55, static_cast<char>(0xB0));
    const std::regex date("# Date \\d\\d-\\d\\d-\\d{4}"), time("# Time \\d\\d:\\d\\d:\\d\\d");
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    if (text.empty() || text.back() != '\n' || lines.size() != 13)
        return "not 13 whole lines: " + std::to_string(text.size()) + " bytes";
    const bool ok = lines[0] == b0 && lines[1] == "         Configuration file KTR218user" &&
                    lines[2] == b0 && lines[3] == "create date: " &&
                    std::regex_match(lines[4], date) && lines[5] == "create time: " &&
                    std::regex_match(lines[6], time) && lines[7].empty() &&
                    lines[8] == "Polling interval should be in the range of values: 0.2 - 50" &&
                    (lines[9] == "# PollingInterval 1.0" || lines[9] == "# PollingInterval 12.5") &&
                    lines[10].empty() && lines[11] == "Time source. Possible values: PC, module" &&
                    (lines[12] == "# TimeSource PC" || lines[12] == "# TimeSource module");
    return ok ? "" : "a line differs";
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Names in dir other than the configuration file itself.
std::vector<std::string> OtherEntries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename() != "KTR218user.kfg")
            names.push_back(entry.path().filename().string());
    return names;
}

class ConfigWrite : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orlix-configwrite-XXXXXX";
        dir_ = mkdtemp(tmpl);
        path_ = dir_ + "/KTR218user.kfg";
        victim_ = dir_ + "-victim";
        std::ofstream(victim_) << "someone else's file\n";
        std::snprintf(DataDir, sizeof DataDir, "%s", dir_.c_str());
    }
    void TearDown() override {
        fs::remove_all(dir_);
        fs::remove(victim_);
    }
    void Write() { ZapiszZbiorKonfiguracyjny(path_.c_str()); }
    void ExpectOursAndVictimUntouched() {
        EXPECT_TRUE(IsRegularFile(path_));
        EXPECT_EQ(WhatIsWrong(ReadAll(path_)), "");
        EXPECT_EQ(ReadAll(victim_), "someone else's file\n");
    }

    std::string dir_, path_, victim_;
};

TEST_F(ConfigWrite, LinkPlantedAtAPredictableTemporaryNameIsNotFollowed) {
    fs::create_symlink(victim_, path_ + ".new");
    Write();
    ExpectOursAndVictimUntouched();
}

TEST_F(ConfigWrite, LinkInPlaceOfTheFileIsReplacedNotWrittenThrough) {
    fs::create_symlink(victim_, path_);
    Write();
    ExpectOursAndVictimUntouched();
}

// Leftovers of a writer that died are removed (the link itself, not what it points at);
// those of a writer still running are left alone.
TEST_F(ConfigWrite, StaleTemporaryFilesAreRemovedSafely) {
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    const std::string stale =
        dir_ + "/.KTR218user.kfg." + std::to_string(gone) + ".0123456789abcdef.tmp";
    const std::string live =
        dir_ + "/.KTR218user.kfg." + std::to_string(getppid()) + ".0123456789abcdef.tmp";
    fs::create_symlink(victim_, stale);
    std::ofstream(live) << "partial";
    Write();
    ExpectOursAndVictimUntouched();
    EXPECT_FALSE(fs::is_symlink(stale));
    EXPECT_EQ(OtherEntries(dir_), std::vector<std::string>{fs::path(live).filename().string()});
}

TEST_F(ConfigWrite, PermissionsOfTheOldFileAreKept) {
    Write();
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
    Write();
    EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(OtherEntries(dir_).empty());
}

struct Writer {
    pid_t pid = -1;
    int out = -1;
};

Writer StartWriter(const std::string& path) {
    Writer w;
    int fds[2];
    if (pipe(fds) != 0) return w;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::string program = CONFIG_WRITER;
    char* argv[] = {program.data(), const_cast<char*>(path.c_str()), nullptr};
    if (posix_spawn(&w.pid, argv[0], &actions, nullptr, argv, environ) != 0) w.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    w.out = fds[0];
    return w;
}

// True once the writer said "ready" (within 10 s).
bool WaitReady(const Writer& w) {
    pollfd p = {w.out, POLLIN, 0};
    char buf[8];
    return poll(&p, 1, 10000) == 1 && read(w.out, buf, sizeof buf) > 0;
}

int Trials() {
    const char* env = std::getenv("ORLIX_KILL_TRIALS");
    return env && std::atoi(env) > 0 ? std::atoi(env) : 50;
}

TEST_F(ConfigWrite, KilledWriterNeverLeavesADamagedFile) {
    Write(); // a file exists before the first trial
    std::mt19937 random(218);
    std::uniform_int_distribution<int> moment(0, 20000); // microseconds into the writing
    const int trials = Trials();
    for (int trial = 0; trial < trials; ++trial) {
        Writer w = StartWriter(path_);
        ASSERT_GT(w.pid, 0);
        ASSERT_TRUE(WaitReady(w));
        // The random moment of the kill is the point of this wait.
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        kill(w.pid, SIGKILL);
        int status = 0;
        waitpid(w.pid, &status, 0);
        close(w.out);
        ASSERT_TRUE(WIFSIGNALED(status)) << "trial " << trial;
        ASSERT_TRUE(IsRegularFile(path_)) << "trial " << trial;
        ASSERT_EQ(WhatIsWrong(ReadAll(path_)), "") << "trial " << trial;
        EXPECT_EQ(ReadAll(victim_), "someone else's file\n");
        EXPECT_LE(OtherEntries(dir_).size(), 1u) << "trial " << trial; // the dead writer's
    }
    Write();
    EXPECT_TRUE(OtherEntries(dir_).empty());
    std::printf("%d kill -9 trials, the file whole after each\n", trials);
}

} // namespace
