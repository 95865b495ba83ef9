// What `orlix` refuses before it opens a link (arguments out of range, files it must not
// read), and how it prints text that came from an instrument.

#include "cli/orlix_run.h"
#include "support/sim_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Counts newline bytes, so a single message ending in a newline counts as 1 and a multi-line
// message fails the checks.
int Lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

class OrlixArguments : public ::testing::Test {
  protected:
    // prefix_ is built before SetUp runs, so each test points orlix at its own fresh temporary
    // directory.
    void SetUp() override { setenv("ORLIX_PREFIX", prefix_.path().c_str(), 1); }
    TempDir prefix_;
};

struct Refused {
    const char* what;
    std::vector<std::string> args; // after a link option that would fail with exit 2
    const char* named;             // the argument the message names
};

// Nobody listens on port 1: an argument that got through would end with exit 2.
TEST_F(OrlixArguments, OutOfRangeArgumentsEndWithExit1BeforeTheLinkOpens) {
    // Each case sits just past a range edge: 18446744073709551616 is one above the largest 64-bit
    // value, 0x1FFFFFFFFFFFFFFFF needs 17 hex digits where 16 fit, and 1e40 and -1e39 overshoot
    // 3.4028234e38, which the edge-value test accepts. Addresses are decimal only, so "0x10" is
    // refused.
    const Refused cases[] = {
        {"llong negative", {"write-llong", "40", "A", "-1"}, "VALUE"},
        {"llong 2^64", {"write-llong", "40", "A", "18446744073709551616"}, "VALUE"},
        {"llong huge", {"write-llong", "40", "A", "99999999999999999999999"}, "VALUE"},
        {"llong 17 hex digits", {"write-llong", "40", "A", "0x1FFFFFFFFFFFFFFFF"}, "VALUE"},
        {"llong bare 0x", {"write-llong", "40", "A", "0x"}, "VALUE"},
        {"llong junk", {"write-llong", "40", "A", "12abc"}, "VALUE"},
        {"setpoint nan", {"setpoint", "40", "18", "nan"}, "VALUE"},
        {"setpoint inf", {"setpoint", "40", "18", "inf"}, "VALUE"},
        {"setpoint -infinity", {"setpoint", "40", "18", "-infinity"}, "VALUE"},
        {"setpoint 1e40", {"setpoint", "40", "18", "1e40"}, "VALUE"},
        {"setpoint -1e39", {"setpoint", "40", "18", "-1e39"}, "VALUE"},
        {"setpoint 1e999", {"setpoint", "40", "18", "1e999"}, "VALUE"},
        {"basic value nan", {"set-basic-value", "40", "NaN"}, "VALUE"},
        {"address 256", {"identify", "256"}, "ADDR"},
        {"address -1", {"identify", "-1"}, "ADDR"},
        {"address in hex", {"version", "0x10"}, "ADDR"},
        {"address 2^32", {"serial", "4294967296"}, "ADDR"},
        {"coordinator 300", {"fifo", "300"}, "ADDR"},
        {"new address 256", {"write-address", "40", "256"}, "NEW"},
        {"module 65536", {"power", "40", "65536", "1"}, "MODULE"},
        {"state 2", {"power", "40", "18", "2"}, "STATE"},
        {"type code 70000", {"name", "70000"}, "TYPE"},
        {"serial with escape", {"set-serial", "40", "\x1b[31mABC"}, "TEXT8"},
        {"clock with a newline", {"set-clock", "40", "16-12-26\n18:50:00"}, "TEXT17"},
        {"no columns", {"datafile", "x.dan", "--columns", "0"}, "--columns"},
        {"rows beyond the bound", {"datafile", "x.dan", "--rows", "100001"}, "--rows"},
        {"own address 256", {"--own-address", "256", "fifo"}, "--own-address"},
        {"time-out below 0.05", {"--timeout", "0.04", "fifo"}, "--timeout"},
        {"time-out nan", {"--timeout", "nan", "fifo"}, "--timeout"},
        {"tcp time-out inf", {"--tcp-timeout", "inf", "fifo"}, "--tcp-timeout"},
        {"io start 0x10000", {"io", "read", "7", "0x10000", "3"}, "START"},
        {"io count 0", {"io", "read", "7", "0", "0"}, "COUNT"},
        {"io byte 256", {"io", "write", "7", "0", "256"}, "BYTE"},
        {"nop address 300", {"nop", "300"}, "ADDR"},
        {"loader fill byte 300", {"loader", "fill", "7", "0", "300"}, "BYTE"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts a working-looking link option in front of each case; an argument that passed
        // validation would reach the link and end with status 2 instead of 1.
        std::vector<std::string> args = {"--tcp", "127.0.0.1:1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Ran run = RunOrlix(args);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(Lines(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        // The serial case carries an ESC byte; the error message must not echo it raw to the
        // terminal.
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << "the message repeats an escape";
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(OrlixArguments, BadLinkOptionsEndWithExit1) {
    const Refused cases[] = {
        {"port 0", {"--tcp", "127.0.0.1:0", "fifo"}, "--tcp"},
        {"port 65536", {"--tcp", "127.0.0.1:65536", "fifo"}, "--tcp"},
        {"no host", {"--tcp", ":66", "fifo"}, "--tcp"},
        {"no port", {"--tcp", "localhost", "fifo"}, "--tcp"},
        {"host too long", {"--tcp", std::string(99, 'h') + ":66", "fifo"}, "--tcp"},
        {"COM0", {"--com", "0", "fifo"}, "--com"},
        {"COM101", {"--com", "101", "fifo"}, "--com"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        // These cases carry their own --tcp or --com, so no link option is added in front.
        Ran run = RunOrlix(c.args);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(Lines(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    }
}

// The files crc16, datafile, flash and the monitor's TLS set-up read: regular files within
// the bound, nothing else.
TEST_F(OrlixArguments, OnlyRegularFilesWithinTheBoundAreRead) {
    TempDir dir;
    // A named pipe, which reading could block on, must be refused before it is opened.
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
    {
        // The scope closes both streams before truncate, so the contents and sizes are final.
        std::ofstream(dir.file("digits.bin")) << "123456789";
        std::ofstream big(dir.file("big.bin"));
    }
    // 64 × 1024 × 1024 + 1 = 67108865 bytes, one byte over the bound named in the message.
    ASSERT_EQ(truncate(dir.file("big.bin").c_str(), 64L * 1024 * 1024 + 1), 0);
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"crc16", "--file", dir.path()}, "a directory"},
        {{"crc16", "--file", "/dev/zero"}, "a device"},
        {{"crc16", "--file", dir.file("pipe")}, "a pipe"},
        {{"crc16", "--file", dir.file("big.bin")}, "larger than 64 MiB"},
        {{"crc16", "--file", dir.file("missing")}, "cannot be opened"},
        {{"datafile", dir.path()}, "a directory"},
        {{"datafile", dir.file("pipe")}, "a pipe"},
        {{"flash", "7", "/dev/zero"}, "a device"},
        {{"flash", "7", dir.file("pipe")}, "a pipe"},
        {{"flash", "7", dir.path()}, "a directory"},
        {{"monitor", "--mqtt", "127.0.0.1", "--mqtt-cafile", dir.file("pipe")}, "a pipe"},
        {{"monitor", "--mqtt", "127.0.0.1", "--mqtt-cafile", dir.file("digits.bin"), "--mqtt-key",
          dir.file("digits.bin"), "--mqtt-cert", dir.file("pipe")},
         "a pipe"},
        {{"monitor", "--mqtt", "127.0.0.1", "--mqtt-cafile", dir.file("digits.bin"), "--mqtt-cert",
          dir.file("digits.bin"), "--mqtt-key", dir.file("pipe")},
         "a pipe"},
    };
    for (const Case& c : cases) {
        // Traces the subcommand and the path under test, which is the last argument in each case.
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        Ran run = RunOrlix(c.args);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(Lines(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // A regular file within the bound is read: the nine ASCII digits give the checksum printed as
    // four upper-case hex digits and a newline.
    Ran digits = RunOrlix({"crc16", "--file", dir.file("digits.bin")});
    EXPECT_EQ(digits.status, 0) << digits.err;
    EXPECT_EQ(digits.out, "374B\n");
}

// Values at the very ends of their ranges get through, and reach the coordinator whole.
TEST_F(OrlixArguments, EdgeValuesReachTheCoordinator) {
    TempDir dir;
    SimProcess sim({"--pty", dir.file("com"), "--report-interval", "0"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    const std::vector<std::string> link = {"--device", sim.ptyPath()};
    struct Case {
        const char* written;
        const char* read;
    };
    // read-llong prints 16 upper-case hex digits, so each written value is checked after a write
    // and a separate read run.
    const Case cases[] = {
        {"18446744073709551615", "FFFFFFFFFFFFFFFF"},
        {"0xffffffffffffffff", "FFFFFFFFFFFFFFFF"},
        {"0", "0000000000000000"},
        {"010", "000000000000000A"}, // decimal, not octal
        {"0x10", "0000000000000010"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        std::vector<std::string> write = link, read = link;
        write.insert(write.end(), {"write-llong", "40", "A", c.written});
        read.insert(read.end(), {"read-llong", "40", "A"});
        Ran w = RunOrlix(write);
        EXPECT_EQ(w.status, 0) << w.err;
        EXPECT_EQ(RunOrlix(read).out, std::string(c.read) + "\n");
    }
    std::vector<std::string> largest = link;
    // 3.4028234e38 is the largest finite float value, so it passes where 1e40 is refused.
    largest.insert(largest.end(), {"setpoint", "40", "18", "3.4028234e38"});
    const int status = RunOrlix(largest).status; // sent: 0, or the module is unknown (7)
    EXPECT_TRUE(status == 0 || status == 7) << status;
}

// Puts fields into the simulated coordinator as a program would, over its serial line.
bool Plant(const SimProcess& sim, int code, const std::string& fields) {
    SerialLine line(sim.ptyPath());
    std::string reply;
    ReplyText split;
    // Stops at the first failing step: opening the line, writing the frame, reading a reply frame
    // with 5.0 as its time-out, splitting it, and a reply status of 0.
    return line.ok() && line.write(lineCommand(commandText(40, 113, 1, code, fields))) &&
           line.readFrame(&reply, 5.0) && splitLineReply(reply, &split) && split.status == 0;
}

// An instrument's serial number or clock may hold anything: control characters reach the
// terminal escaped, valid UTF-8 as it is.
TEST_F(OrlixArguments, InstrumentTextIsPrintedWithControlCharactersEscaped) {
    TempDir dir;
    SimProcess sim({"--pty", dir.file("com"), "--report-interval", "0", "--fifo", "2"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    const std::vector<std::string> link = {"--device", sim.ptyPath()};
    // Fields planted with code 0x07 come back from `serial`, those with 0x0A from `clock`.
    ASSERT_TRUE(Plant(sim, 0x07, "\x1b[31mA\\\x07"));
    // The literal is split because a C++ hex escape takes every following hex digit, so "\x9b2"
    // would be one escape, not 0x9B then '2'.
    ASSERT_TRUE(Plant(sim, 0x0A,
                      "26\x9b"
                      "2J\xc2\x9b"
                      "x\xc4\x85 \x7f"
                      "12345"));
    std::vector<std::string> serial = link, clock = link, records = link;
    serial.insert(serial.end(), {"serial", "40"});
    clock.insert(clock.end(), {"clock", "40"});
    Ran s = RunOrlix(serial);
    EXPECT_EQ(s.status, 0) << s.err;
    // ESC becomes \x1b, the backslash is doubled and BEL becomes \x07, so the printed text is
    // plain ASCII.
    EXPECT_EQ(s.out, "\\x1b[31mA\\\\\\x07\n");
    Ran c = RunOrlix(clock);
    EXPECT_EQ(c.status, 0) << c.err;
    // A lone 0x9B is not valid UTF-8 and 0xC2 0x9B encodes a C1 control, so both print as \x
    // escapes; 0xC4 0x85 is a printable UTF-8 character and passes through, while 0x7F prints as
    // \x7f.
    EXPECT_EQ(c.out, "26\\x9b2J\\xc2\\x9bx\xc4\x85 \\x7f12345\n");
    // JSON output escapes control characters by itself: every byte printable ASCII.
    records.insert(records.end(), {"records", "--json"});
    Ran r = RunOrlix(records);
    EXPECT_EQ(r.status, 0) << r.err;
    // char may be signed, so any byte from 0x80 up compares below 0x20 and fails; only newline and
    // printable ASCII pass.
    for (char ch : r.out)
        EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7F)) << static_cast<int>(ch);
}

} // namespace
