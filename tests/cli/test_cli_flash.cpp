// orlix flash against orlix-sim: the image comes out of the simulator's FLASH dump byte for
// byte, from Intel HEX, S-record and binary files, over a pseudo-terminal and the relay; a
// block the loader refuses names itself and ends with the loader's status.

#include "cli/orlix_run.h"
#include "support/sim_process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::string Image(std::size_t size) {
    std::mt19937 rng(218);
    std::string bytes(size, '\0');
    for (char& b : bytes)
        b = static_cast<char>(rng() & 0xFF);
    return bytes;
}

std::string HexRecord(const char* start, int sumBias, const std::string& fields) {
    int sum = sumBias;
    std::string out = start;
    char digits[3];
    for (char c : fields) {
        sum += static_cast<unsigned char>(c);
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(c));
        out += digits;
    }
    return out;
}

std::string Be(unsigned long value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// Intel HEX: data records of 16 bytes, then the end record.
std::string IntelHex(const std::string& data, unsigned long base) {
    std::string text;
    for (std::size_t i = 0; i < data.size(); i += 16) {
        std::string chunk = data.substr(i, 16);
        std::string fields = Be(chunk.size(), 1) + Be(base + i, 2) + Be(0, 1) + chunk;
        int sum = 0;
        for (char c : fields)
            sum += static_cast<unsigned char>(c);
        text += HexRecord(":", 0, fields + Be(static_cast<unsigned long>(-sum) & 0xFF, 1)) + "\n";
    }
    return text + ":00000001FF\n";
}

// Motorola S-record: S1 records of 16 bytes, then S9.
std::string SRecord(const std::string& data, unsigned long base) {
    std::string text;
    for (std::size_t i = 0; i < data.size(); i += 16) {
        std::string chunk = data.substr(i, 16);
        std::string fields = Be(chunk.size() + 3, 1) + Be(base + i, 2) + chunk;
        int sum = 0;
        for (char c : fields)
            sum += static_cast<unsigned char>(c);
        text += HexRecord("S1", 0, fields + Be(~sum & 0xFF, 1)) + "\n";
    }
    return text + "S9030000FC\n";
}

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct FlashCase {
    const char* name;
    bool tcp;
    const char* file; // image file name
    std::string (*make)(const std::string& data, unsigned long base);
    unsigned long base;             // byte address of the image
    std::vector<std::string> extra; // orlix flash options
    const char* unit;               // the simulator's FLASH unit
};

void PrintTo(const FlashCase& c, std::ostream* os) {
    *os << c.name;
}

std::string Raw(const std::string& data, unsigned long) {
    return data;
}

const FlashCase kCases[] = {
    {"IntelHexPty", false, "image.hex", IntelHex, 0x1234, {}, "1"},
    {"IntelHexTcpSmallChunks", true, "image.hex", IntelHex, 0x0F00, {"--chunk", "100"}, "1"},
    {"SRecordPty", false, "image.s19", SRecord, 0x0300, {}, "1"},
    {"BinaryTcpWordAddresses",
     true,
     "image.bin",
     Raw,
     0x0400,
     {"--base", "0x400", "--unit", "2"},
     "2"},
};

class CliFlashTest : public ::testing::TestWithParam<FlashCase> {};

TEST_P(CliFlashTest, ImageArrivesInFlashByteForByte) {
    const FlashCase& c = GetParam();
    TempDir dir;
    setenv("ORLIX_PREFIX", dir.path().c_str(), 1);
    SimProcess sim({c.tcp ? "--tcp" : "--pty", c.tcp ? "0" : dir.file("com"), "--modules", "0",
                    "--instrument", "7:0x100", "--flash-dump", dir.file("flash.bin"),
                    "--flash-unit", c.unit});
    ASSERT_TRUE(sim.ok()) << sim.error();
    const std::string data = Image(1500);
    Write(dir.file(c.file), c.make(data, c.base));
    std::vector<std::string> args = {"--tcp", "127.0.0.1:" + std::to_string(sim.tcpPort())};
    if (!c.tcp) args = {"--device", sim.ptyPath()};
    args.insert(args.end(), {"flash", "7", dir.file(c.file)});
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    OrlixRun run = RunOrlix(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "1500 bytes in 1 runs written\n");
    EXPECT_EQ(run.err, ""); // no progress bar without a terminal
    std::string flash = Read(dir.file("flash.bin"));
    ASSERT_EQ(flash.size(), c.base + data.size());
    EXPECT_TRUE(flash.substr(c.base) == data) << "the FLASH image differs from the file";
    EXPECT_EQ(flash.substr(0, c.base), std::string(c.base, '\xFF'));
}

INSTANTIATE_TEST_SUITE_P(Images, CliFlashTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CliFlash, ARefusedBlockNamesItselfAndTheLoaderState) {
    TempDir dir;
    setenv("ORLIX_PREFIX", dir.path().c_str(), 1);
    SimProcess sim(
        {"--tcp", "0", "--modules", "0", "--instrument", "7:0x100", "--loader-buffer", "256"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    Write(dir.file("image.bin"), Image(600));
    OrlixRun run = RunOrlix({"--tcp", "127.0.0.1:" + std::to_string(sim.tcpPort()), "flash", "7",
                             dir.file("image.bin"), "--base", "0x800", "--buffer-size", "512",
                             "--chunk", "200"});
    EXPECT_EQ(run.status, 6) << run.err; // the loader's buffer ends at 256
    EXPECT_NE(run.err.find("block 0x0800: buffer fill at offset 200 failed: instrument status 6"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("the loader is open"), std::string::npos) << run.err;
}

// orlix with its standard output and error on a terminal: everything it wrote there.
std::string RunOnTerminal(std::vector<std::string> args, int* status) {
    args.insert(args.begin(), std::string(ORLIX_BIN_DIR) + "/orlix");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (pid > 0 && std::chrono::steady_clock::now() < deadline) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[1024];
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break; // EIO once orlix has ended
        out.append(buf, static_cast<std::size_t>(n));
    }
    close(master);
    int raw = 0;
    waitpid(pid, &raw, 0);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

TEST(CliFlash, ShowsAProgressBarOnATerminal) {
    TempDir dir;
    setenv("ORLIX_PREFIX", dir.path().c_str(), 1);
    SimProcess sim({"--tcp", "0", "--modules", "0", "--instrument", "7:0x100"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    Write(dir.file("image.bin"), Image(1024));
    int status = -1;
    std::string shown = RunOnTerminal({"--tcp", "127.0.0.1:" + std::to_string(sim.tcpPort()),
                                       "flash", "7", dir.file("image.bin")},
                                      &status);
    EXPECT_EQ(status, 0) << shown;
    EXPECT_NE(shown.find("]  25% 256/1024 bytes"), std::string::npos) << shown;
    EXPECT_NE(shown.find("[" + std::string(40, '#') + "] 100% 1024/1024 bytes"), std::string::npos)
        << shown;
}

// An image that is cut short, holds nothing, or lies where the loader's 16-bit FLASH address
// cannot reach is refused before the link is used: exit 1, one line naming the fault, and not
// one frame at the instrument.
struct BadImage {
    const char* name;
    const char* file;
    std::string bytes;
    std::vector<std::string> extra; // orlix flash options
    const char* says;
};

void PrintTo(const BadImage& c, std::ostream* os) {
    *os << c.name;
}

std::string WithoutLastLine(const std::string& text) {
    return text.substr(0, text.rfind('\n', text.size() - 2) + 1);
}

const BadImage kBadImages[] = {
    {"IntelHexWithoutEndRecord",
     "cut.hex",
     WithoutLastLine(IntelHex(Image(1600), 0)),
     {},
     "is cut short: it has no end-of-file record"},
    {"SRecordWithoutS9",
     "cut.s19",
     WithoutLastLine(SRecord(Image(1600), 0)),
     {},
     "is cut short: it has no S7, S8 or S9 end record"},
    {"EmptyBinary", "empty.bin", "", {}, "holds no data to write"},
    {"SRecordOnlyS9", "empty.s19", "S9030000FC\n", {}, "holds no data to write"},
    {"IntelHexOnlyEndRecord", "empty.hex", ":00000001FF\n", {}, "holds no data to write"},
    {"NegativeBase", "image.bin", Image(512), {"--base", "-256"}, "--base"},
    {"BaseBeyond64Bits", "image.bin", Image(512), {"--base", "18446744073709551616"}, "--base"},
    {"BaseWrappingAround",
     "image.bin",
     Image(512),
     {"--base", "18446744073709551360"},
     "is not a byte address from 0 to 0xFFFFFFFF"},
    {"ImageBeyond32Bits",
     "image.bin",
     Image(512),
     {"--base", "0xFFFFFF00"},
     "reaches beyond the byte address 0xFFFFFFFF"},
    {"BlockBeyond16Bits",
     "image.bin",
     Image(512),
     {"--base", "0xFF00", "--buffer-size", "256"},
     "block 0x10000 cannot be uploaded with buffer size 256 and unit 1"},
    {"WordAddressBeyond16Bits",
     "image.bin",
     Image(512),
     {"--base", "0x1FF00", "--unit", "2"},
     "block 0x20000 cannot be uploaded with buffer size 256 and unit 2"},
};

// orlix flash of the file with the options, refused with exit 1 and a line that says `says`;
// the identification sent after it is the first frame the instrument sees.
void ExpectRefusedUnsent(const std::string& file, const std::string& bytes,
                         const std::vector<std::string>& extra, const std::string& says) {
    TempDir dir;
    setenv("ORLIX_PREFIX", dir.path().c_str(), 1);
    SimProcess sim(
        {"--tcp", "0", "--modules", "0", "--instrument", "7:0x100", "--log", dir.file("sim.log")});
    ASSERT_TRUE(sim.ok()) << sim.error();
    const std::string relay = "127.0.0.1:" + std::to_string(sim.tcpPort());
    Write(dir.file(file), bytes);
    std::vector<std::string> args = {"--tcp", relay, "flash", "7", dir.file(file)};
    args.insert(args.end(), extra.begin(), extra.end());
    OrlixRun run = RunOrlix(args);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(says), std::string::npos) << run.err;
    ASSERT_EQ(RunOrlix({"--tcp", relay, "identify", "7"}).status, 0);
    ASSERT_TRUE(sim.waitForLogLines(1, 10.0));
    const std::string first = sim.logLines().at(0);
    EXPECT_NE(first.find("\"code\":3,"), std::string::npos) << first;
}

class CliFlashRefused : public ::testing::TestWithParam<BadImage> {};

TEST_P(CliFlashRefused, NothingReachesTheInstrument) {
    const BadImage& c = GetParam();
    ExpectRefusedUnsent(c.file, c.bytes, c.extra, c.says);
}

INSTANTIATE_TEST_SUITE_P(Images, CliFlashRefused, ::testing::ValuesIn(kBadImages),
                         [](const auto& info) { return std::string(info.param.name); });

// The largest image file taken, with a one-byte buffer: refused by its FLASH addresses before
// a block is listed (listing them first took gigabytes).
TEST(CliFlash, AHugeImageWithATinyBufferIsRefusedUnsent) {
    ExpectRefusedUnsent("huge.bin", std::string(64L * 1024 * 1024, '\x5A'), {"--buffer-size", "1"},
                        "block 0x10000 cannot be uploaded with buffer size 1 and unit 1");
}

// The image path is a symbolic link that flips between an image and /dev/zero while orlix
// reads it: every run reads the file it checked, once, and ends (here refused after reading,
// as the image lies beyond 32 bits, or refused as a device).
TEST(CliFlash, APathSwappedWhileReadIsReadOnce) {
    TempDir dir;
    Write(dir.file("image.bin"), Image(512));
    const std::string image = dir.file("image.bin"), link = dir.file("link"),
                      next = dir.file("link.new");
    ASSERT_EQ(symlink(image.c_str(), link.c_str()), 0);
    std::atomic<bool> stop{false};
    std::thread flipper([&] { // no allocation here: orlix is forked meanwhile
        for (unsigned i = 0; !stop; ++i) {
            if (symlink(i % 2 ? "/dev/zero" : image.c_str(), next.c_str()) == 0)
                rename(next.c_str(), link.c_str());
        }
    });
    int readImage = 0;
    for (int i = 0; i < 40; ++i) {
        OrlixRun run =
            RunOrlix({"--tcp", "127.0.0.1:1", "flash", "7", link, "--base", "0xFFFFFF00"}, 10.0);
        ASSERT_EQ(run.status, 1) << "run " << i << ": " << run.err;
        const bool refusedImage = run.err.find("reaches beyond") != std::string::npos;
        EXPECT_TRUE(refusedImage || run.err.find("a device") != std::string::npos) << run.err;
        readImage += refusedImage;
    }
    stop = true;
    flipper.join();
    EXPECT_GT(readImage, 0);
}

TEST(CliFlash, ABrokenImageFileIsABadArgument) {
    TempDir dir;
    Write(dir.file("bad.hex"), ":10000000ZZ\n");
    OrlixRun run = RunOrlix({"--tcp", "127.0.0.1:1", "flash", "7", dir.file("bad.hex")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("is not a valid Intel HEX image"), std::string::npos) << run.err;
}

} // namespace
