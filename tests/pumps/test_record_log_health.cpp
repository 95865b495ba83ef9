// The record log tells when its lines are lost and when they are written again: a folder it
// may not write, a symlink, FIFO or folder planted at the day's file, a full file system. A
// file is never written without its header. Read-only and full file systems are small tmpfs
// mounts in a mount namespace of the test's own (root only; skipped where mounts are refused).
#include "pumps/record_log.h"

#include "support/temp_prefix.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 2026-12-16 14:03:55 UTC.
constexpr double kWall = 1797429835.0;
const char kFile[] = "records-2026-12-16.csv";

PumpModule Module() {
    PumpModule m;
    m.identity = 1;
    m.last.networkAddress = 0x1234;
    m.last.status = 1;
    m.last.flowRate = 12.5f;
    m.last.setPoint = 12.5f;
    return m;
}

std::string Line(double wall) {
    char time[32], line[RECORD_LOG_LINE_MAX];
    RecordLog_TimeText(wall, time);
    RecordLog_FormatRecord(Module(), "AB12CD34", "Hall A", time, line);
    return line;
}

// Mounts that end with the test's process: a mount namespace of its own, nothing shared.
bool OwnMountNamespace() {
    static int ok = -1;
    if (ok < 0)
        ok = unshare(CLONE_NEWNS) == 0 &&
             mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return ok == 1;
}

// A tmpfs of `size` at path: false when mounts are not allowed here.
bool MountTmpfs(const std::string& path, const char* size, unsigned long flags = 0) {
    std::filesystem::create_directories(path);
    std::string options = std::string("size=") + size;
    return OwnMountNamespace() &&
           mount("tmpfs", path.c_str(), "tmpfs", flags, options.c_str()) == 0;
}

class RecordLogHealthTest : public ::testing::Test {
  protected:
    void SetUp() override { tzset(); }
    void TearDown() override {
        for (const std::string& m : mounts)
            umount2(m.c_str(), MNT_DETACH);
    }
    int Record(double wall) { return log.record(Module(), "AB12CD34", "Hall A", wall); }
    std::string Mount(const char* name, const char* size, unsigned long flags = 0) {
        std::string path = dir.file(name);
        if (!MountTmpfs(path, size, flags)) return "";
        mounts.push_back(path);
        return path;
    }

    ScopedEnv zone{"TZ", "UTC0"};
    TempDir dir;
    std::vector<std::string> mounts;
    RecordLog log;
};

// What is planted, and how the user puts it right.
struct Hostile {
    const char* name;
    // Makes the folder or the day's file hostile; the folder of the log, "" to skip.
    std::function<std::string(RecordLogHealthTest&, const std::string& root)> plant;
    std::function<void(const std::string& folder)> repair;
};
void PrintTo(const Hostile& c, std::ostream* os) {
    *os << c.name;
}

class RecordLogHostile : public RecordLogHealthTest,
                         public ::testing::WithParamInterface<Hostile> {};

std::string At(const std::string& folder) {
    return folder + "/" + kFile;
}

const Hostile kHostile[] = {
    {"ReadOnlyFolder",
     [](RecordLogHealthTest&, const std::string& root) -> std::string {
         if (geteuid() != 0) {
             std::filesystem::create_directories(root + "/ro");
             chmod((root + "/ro").c_str(), 0555);
             return root + "/ro";
         }
         std::string folder = root + "/ro";
         return MountTmpfs(folder, "64k", MS_RDONLY) ? folder : "";
     },
     [](const std::string& folder) {
         if (geteuid() != 0)
             chmod(folder.c_str(), 0755);
         else
             mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT, "size=64k");
     }},
    {"SymlinkAtTheFile",
     [](RecordLogHealthTest&, const std::string& root) {
         WriteFile(root + "/elsewhere", "not a log\n");
         symlink((root + "/elsewhere").c_str(), At(root).c_str());
         return root;
     },
     [](const std::string& folder) { unlink(At(folder).c_str()); }},
    {"FifoAtTheFile",
     [](RecordLogHealthTest&, const std::string& root) {
         mkfifo(At(root).c_str(), 0644);
         return root;
     },
     [](const std::string& folder) { unlink(At(folder).c_str()); }},
    {"FolderAtTheFile",
     [](RecordLogHealthTest&, const std::string& root) {
         std::filesystem::create_directories(At(root));
         return root;
     },
     [](const std::string& folder) { rmdir(At(folder).c_str()); }},
};

TEST_P(RecordLogHostile, LinesLostAreToldAndTheLogResumesOnceTheFileCanBeWritten) {
    const std::string folder = GetParam().plant(*this, dir.path());
    if (folder.empty()) GTEST_SKIP() << "mounts are not allowed here";
    if (folder != dir.path()) mounts.push_back(folder);
    log.setDirectory(folder);

    EXPECT_EQ(Record(kWall), -1);
    EXPECT_EQ(log.takeNews(), RecordLogNews::Failed);
    EXPECT_TRUE(log.health().failing);
    EXPECT_EQ(log.health().path, At(folder));
    EXPECT_EQ(RecordLog_HealthText(log.health()),
              "Record log: cannot write " + At(folder) + " since 14:03:55");
    EXPECT_EQ(Record(kWall + 1), -1);
    EXPECT_EQ(log.sync(), 0);
    EXPECT_EQ(Record(kWall + 2), -1);
    EXPECT_EQ(log.takeNews(), RecordLogNews::None); // told once

    GetParam().repair(folder);
    EXPECT_EQ(log.sync(), 0);
    EXPECT_EQ(Record(kWall + 5), 0);
    EXPECT_EQ(log.takeNews(), RecordLogNews::Resumed);
    EXPECT_FALSE(log.health().failing);
    EXPECT_EQ(RecordLog_HealthText(log.health()),
              "Record log: writing " + At(folder) + " again since 14:04:00");
    log.close();
    EXPECT_EQ(ReadFile(At(folder)), RecordLog_Header() + Line(kWall + 5));
    if (std::filesystem::exists(dir.file("elsewhere"))) {
        EXPECT_EQ(ReadFile(dir.file("elsewhere")), "not a log\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, RecordLogHostile, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });

// Fills the file system at folder until a write is refused; returns the filler's path.
std::string Fill(const std::string& folder) {
    std::string filler = folder + "/filler";
    int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    char block[512] = {};
    while (write(fd, block, sizeof block) > 0) {
    }
    close(fd);
    return filler;
}

// The header could not be written: the file is not written without it, even after space is
// freed, until it can be opened again; then the header comes first.
TEST_F(RecordLogHealthTest, AFileWhoseHeaderFailedGetsNoLineBeforeItsHeader) {
    const std::string folder = Mount("full", "16k");
    if (folder.empty()) GTEST_SKIP() << "mounts are not allowed here";
    log.setDirectory(folder);
    const std::string filler = Fill(folder);
    EXPECT_EQ(Record(kWall), -1);
    EXPECT_EQ(log.takeNews(), RecordLogNews::Failed);
    unlink(filler.c_str());
    EXPECT_EQ(Record(kWall + 1), -1); // tried again with the next tick, not in between
    EXPECT_EQ(ReadFile(At(folder)), "");
    EXPECT_EQ(log.sync(), 0);
    EXPECT_EQ(Record(kWall + 2), 0);
    EXPECT_EQ(log.takeNews(), RecordLogNews::Resumed);
    log.close();
    EXPECT_EQ(ReadFile(At(folder)), RecordLog_Header() + Line(kWall + 2));
}

// The disk fills while the file is open: the lines of the tick are lost whole and told at its
// sync; once there is room the file goes on with whole lines.
TEST_F(RecordLogHealthTest, AFullDiskLosesWholeLinesAndTheLogResumes) {
    const std::string folder = Mount("full", "16k");
    if (folder.empty()) GTEST_SKIP() << "mounts are not allowed here";
    // A file that ends exactly at a page: the next line needs a new one.
    std::string kept = RecordLog_Header();
    std::string pad = "x,\"pad\"";
    pad += std::string(4096 - kept.size() - pad.size() - 1, ' ') + "\n";
    kept += pad;
    ASSERT_EQ(kept.size(), 4096u);
    WriteFile(At(folder), kept);
    log.setDirectory(folder);
    const std::string filler = Fill(folder);
    EXPECT_EQ(Record(kWall), 0);
    EXPECT_EQ(Record(kWall + 1), 0);
    EXPECT_EQ(log.sync(), -1);
    EXPECT_EQ(log.takeNews(), RecordLogNews::Failed);
    EXPECT_EQ(log.health().path, At(folder));
    EXPECT_EQ(RecordLog_HealthText(log.health()),
              "Record log: cannot write " + At(folder) + " since 14:03:55");
    unlink(filler.c_str());
    EXPECT_EQ(Record(kWall + 2), 0);
    EXPECT_EQ(log.sync(), 0);
    EXPECT_EQ(log.takeNews(), RecordLogNews::Resumed);
    log.close();
    EXPECT_EQ(ReadFile(At(folder)), kept + Line(kWall + 2));
}

} // namespace
