// orlix-sim on its pseudo-terminal, spoken to as a raw serial port with hand-built frames.

#include "support/sim_process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Address every command here is sent from; replies name it as their destination, as
// CoordinatorIdentifiesItself checks.
constexpr int kPc = 0x71;
// Seconds a single read or polling loop waits before giving up, so a silent simulator cannot hang
// a test.
constexpr double kWait = 5.0;

double now() {
    return monotonicSeconds();
}

// Sends one framed command and splits the single frame that answers it. If the write fails, no
// frame comes within kWait, or the frame does not split, a default ReplyText comes back, so
// callers must judge status and checksumOk rather than trust the fields.
ReplyText ask(SerialLine& line, int dest, int tag, int code, const std::string& fields = "") {
    ReplyText reply;
    std::string bytes;
    if (line.write(lineCommand(commandText(dest, kPc, tag, code, fields))) &&
        line.readFrame(&bytes, kWait))
        splitLineReply(bytes, &reply);
    return reply;
}

// Turns eight hex digits into the float with those IEEE-754 bits, e.g. "3FC00000" gives 1.5;
// memcpy copies the bits without a pointer cast. std::stoul throws on text with no leading hex
// digit.
float hexFloat(const std::string& hex8) {
    uint32_t bits = static_cast<uint32_t>(std::stoul(hex8, nullptr, 16));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The positions the program decodes.
struct Record {
    uint64_t identity = 0;
    int address = 0;
    int level = 0;
    int status = 0;
    float flows[4] = {};
    float setPoint = 0, aux1 = 0, aux2 = 0;
};

// Offsets count hex characters of the record text, two per byte. The last field read ends at
// character 121, so shorter text makes substr or stoi throw, which is why callers check for 188
// characters first.
Record decode(const std::string& r) {
    Record d;
    d.identity = std::stoull(r.substr(4, 16), nullptr, 16);
    // The address is stored low byte first: characters 20-21 are the low byte and 22-23 the high
    // one. Since << binds tighter than |, "3412" there gives 0x1234.
    d.address = std::stoi(r.substr(20, 2), nullptr, 16) | std::stoi(r.substr(22, 2), nullptr, 16)
                                                              << 8;
    d.level = std::stoi(r.substr(50, 2), nullptr, 16);
    // Bit 0 of this byte is what the tests read as the pumps being on.
    d.status = std::stoi(r.substr(58, 2), nullptr, 16);
    // Four consecutive eight-digit floats from character 66 to 97, followed directly by the set
    // point at 98.
    for (int i = 0; i < 4; ++i)
        d.flows[i] = hexFloat(r.substr(66 + 8 * i, 8));
    d.setPoint = hexFloat(r.substr(98, 8));
    d.aux1 = hexFloat(r.substr(106, 8));
    d.aux2 = hexFloat(r.substr(114, 8));
    return d;
}

struct LineSim {
    // Members are built in declaration order: dir, then sim, then line. args() needs dir to exist,
    // and line opens the pty path that only the started sim knows, so reordering the fields would
    // break construction.
    explicit LineSim(std::vector<std::string> extra) : sim(args(std::move(extra))), line(path()) {}
    std::vector<std::string> args(std::vector<std::string> extra) {
        // Puts the pty link inside this test's temporary directory, so each simulator gets a link
        // path of its own.
        extra.insert(extra.begin(), {"--pty", dir.file("com1")});
        return extra;
    }
    std::string path() const { return sim.ptyPath(); }

    TempDir dir;
    SimProcess sim;
    SerialLine line;
};

// Reads one record; an empty string when none came.
std::string fetchRecord(SerialLine& line, int tag) {
    // Code 0x82 pops one record from destination 40. A refused command or a bad checksum yields
    // the empty string, never partial text.
    ReplyText r = ask(line, 40, tag, 0x82);
    return r.status == 0 && r.checksumOk ? r.fields : std::string();
}

int fifoCount(SerialLine& line) {
    // Code 0x81 reports the FIFO depth as exactly four hex digits. Any other status or length,
    // including a failed exchange, gives -1, which callers' "<= 0" checks treat as nothing queued.
    ReplyText r = ask(line, 40, 0x11, 0x81);
    return r.status == 0 && r.fields.size() == 4 ? std::stoi(r.fields, nullptr, 16) : -1;
}

// Waits until a record of the module with this identity comes out of the FIFO.
bool nextRecordOf(SerialLine& line, uint64_t identity, Record* out) {
    // Polls without sleeping until kWait runs out. Records of other modules are popped and thrown
    // away, so afterwards the FIFO no longer holds them.
    double deadline = now() + kWait;
    while (now() < deadline) {
        if (fifoCount(line) <= 0) continue;
        std::string r = fetchRecord(line, 0x12);
        // The size check comes first because decode throws on short text.
        if (r.size() == 188 && decode(r).identity == identity) {
            *out = decode(r);
            return true;
        }
    }
    return false;
}

TEST(SimLine, AnswersAnIdentifyCommandByteForByte) {
    LineSim s({"--instrument", "5:0x0100", "--report-interval", "0"});
    ASSERT_TRUE(s.sim.ok()) << s.sim.error();
    ASSERT_TRUE(s.line.ok());
    // The link-open echo test carries no 00, so it gets no answer; the frame after it does.
    ASSERT_TRUE(s.line.write(std::string("\xFF\x55\x33\x0F\xFF", 5)));
    const unsigned char command[] = {0xFF, 0xFF, 0x00, 0x30, 0x35, 0x37, 0x31,
                                     0x31, 0x34, 0x30, 0x33, 0x30, 0x35, 0x01};
    // The frame is written byte by byte rather than built with lineCommand, so the expected reply
    // pins down the framing independently of the helpers.
    ASSERT_TRUE(s.line.write(std::string(reinterpret_cast<const char*>(command), sizeof command)));
    std::string reply;
    ASSERT_TRUE(s.line.readFrame(&reply, kWait));
    const unsigned char expected[] = {0x00, 0x37, 0x31, 0x30, 0x35, 0x31, 0x34, 0x30,
                                      0x30, 0x30, 0x31, 0x30, 0x30, 0x30, 0x37, 0x01};
    // The whole reply, framing included, must match.
    EXPECT_EQ(reply, std::string(reinterpret_cast<const char*>(expected), sizeof expected));
}

TEST(SimLine, CoordinatorIdentifiesItself) {
    LineSim s({"--report-interval", "0"});
    ASSERT_TRUE(s.sim.ok()) << s.sim.error();
    struct Case {
        int code;
        const char* fields;
    } cases[] = {{0x03, "01D8"}, {0x06, "KTR21801"}, {0x0B, "0101"}};
    for (const auto& c : cases) {
        ReplyText r = ask(s.line, 40, 0x5A, c.code);
        // The reply swaps source and destination and keeps the command's tag, so each reply can be
        // matched to its command.
        EXPECT_EQ(r.dest, kPc);
        EXPECT_EQ(r.src, 40);
        EXPECT_EQ(r.tag, 0x5A);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.fields, c.fields) << "code " << c.code;
        EXPECT_TRUE(r.checksumOk);
    }
}

TEST(SimLine, HandsOutPrefilledRecordsInOrderWithTheirLayout) {
    // Five records are queued before the first command arrives, and the three modules share them
    // in turn.
    LineSim s({"--modules", "3", "--fifo", "5", "--report-interval", "0"});
    ASSERT_TRUE(s.sim.ok()) << s.sim.error();
    ASSERT_EQ(fifoCount(s.line), 5);
    std::vector<Record> records;
    for (int i = 0; i < 5; ++i) {
        std::string r = fetchRecord(s.line, i);
        ASSERT_EQ(r.size(), 188u);
        // Only upper-case hex digits may appear; decode would accept lower case too, so this is
        // checked separately.
        EXPECT_EQ(r.find_first_not_of("0123456789ABCDEF"), std::string::npos) << r;
        records.push_back(decode(r));
        // Each fetch removes exactly one record: after record i the count is 4 - i, e.g. 0 after
        // the fifth.
        EXPECT_EQ(fifoCount(s.line), 4 - i);
    }
    // The modules report in turn: records 0, 1, 2 are three modules, 3 and 4 repeat 0 and 1.
    EXPECT_NE(records[0].identity, records[1].identity);
    EXPECT_NE(records[1].identity, records[2].identity);
    EXPECT_NE(records[0].identity, records[2].identity);
    EXPECT_EQ(records[3].identity, records[0].identity);
    EXPECT_EQ(records[4].identity, records[1].identity);
    EXPECT_EQ(records[3].address, records[0].address);
    for (const auto& d : records) {
        EXPECT_EQ(d.status & 1, 1); // pumps are on at start
        EXPECT_LE(d.level, 100);
        EXPECT_GE(d.setPoint, 5.0f);
        EXPECT_LE(d.setPoint, 20.0f);
        // The mean of the four flows must lie within 10% of the set point, e.g. 9 to 11 for a set
        // point of 10.
        float flow = (d.flows[0] + d.flows[1] + d.flows[2] + d.flows[3]) * 0.25f;
        EXPECT_NEAR(flow, d.setPoint, 0.1 * d.setPoint);
        EXPECT_NEAR(d.aux1, 21.0, 9.0);
        EXPECT_NEAR(d.aux2, 3.7, 0.7);
    }
    // With the FIFO empty, code 0x82 is refused with a nonzero status and carries no fields.
    ReplyText empty = ask(s.line, 40, 0x33, 0x82);
    EXPECT_NE(empty.status, 0);
    EXPECT_TRUE(empty.fields.empty());
}

TEST(SimLine, PowerAndSetPointShowInLaterRecords) {
    // Records are produced every 0.02 s here, so the wait below soon sees one.
    LineSim s({"--modules", "2", "--report-interval", "0.02"});
    ASSERT_TRUE(s.sim.ok()) << s.sim.error();
    Record first;
    std::string r;
    // Waits until the FIFO holds something, then takes the first record to learn one module's
    // identity and address.
    double deadline = now() + kWait;
    while (r.empty() && now() < deadline)
        if (fifoCount(s.line) > 0) r = fetchRecord(s.line, 1);
    ASSERT_EQ(r.size(), 188u);
    first = decode(r);
    // The address travels low byte first in the record and most significant first here.
    const std::string module = Hex4(first.address);
    // Code 0x83 takes the four-digit address and one state digit; "0" switches that module's pumps
    // off.
    EXPECT_EQ(ask(s.line, 40, 2, 0x83, module + "0").status, 0);
    EXPECT_EQ(ask(s.line, 40, 3, 0x86, module + "3FC00000").status, 0); // 1.5
    // The count is read once, so records added while draining stay behind; nextRecordOf then
    // filters them by identity.
    int waiting = fifoCount(s.line);
    for (int i = 0; i < waiting; ++i)
        fetchRecord(s.line, 4); // queued before the commands

    Record off;
    ASSERT_TRUE(nextRecordOf(s.line, first.identity, &off));
    EXPECT_EQ(off.status & 1, 0);
    EXPECT_EQ(off.address, first.address);
    // The set point comes back bit for bit, so exact float equality holds, and with the pumps off
    // every flow is exactly zero.
    EXPECT_EQ(off.setPoint, 1.5f);
    for (float f : off.flows)
        EXPECT_EQ(f, 0.0f);

    EXPECT_EQ(ask(s.line, 40, 5, 0x83, module + "1").status, 0);
    waiting = fifoCount(s.line);
    for (int i = 0; i < waiting; ++i)
        fetchRecord(s.line, 6);
    Record on;
    ASSERT_TRUE(nextRecordOf(s.line, first.identity, &on));
    EXPECT_EQ(on.status & 1, 1);
    EXPECT_GT(on.flows[0], 0.0f);

    // Commands for a module nobody has, or with a state other than 0 and 1, are refused.
    int unknown = (first.address + 1) & 0xFFFF;
    while (unknown == first.address || unknown == 0)
        ++unknown;
    // Unknown modules get status 0x07. A state digit of 2, or a float of only four digits, gets
    // 0x01.
    struct Case {
        int code;
        std::string fields;
        int status;
    } refused[] = {{0x83, Hex4(unknown) + "1", 0x07},
                   {0x86, Hex4(unknown) + "3FC00000", 0x07},
                   {0x83, module + "2", 0x01},
                   {0x86, module + "3FC0", 0x01}};
    for (const auto& c : refused)
        EXPECT_EQ(ask(s.line, 40, 7, c.code, c.fields).status, c.status) << c.fields;
}

TEST(SimLine, EchoModeSendsEveryByteBackBeforeTheReply) {
    LineSim s({"--echo", "--report-interval", "0"});
    ASSERT_TRUE(s.sim.ok()) << s.sim.error();
    const std::string echoTest("\xFF\x55\x33\x0F\xFF", 5);
    std::string got;
    ASSERT_TRUE(s.line.write(echoTest));
    // In echo mode the echo test's bytes come straight back, even though the echo test itself gets
    // no reply.
    ASSERT_TRUE(s.line.readBytes(5, &got, kWait));
    EXPECT_EQ(got, echoTest);

    const std::string command = lineCommand(commandText(40, kPc, 9, 0x03));
    ASSERT_TRUE(s.line.write(command));
    // Reading exactly the command's length first separates its echo from the reply frame that
    // follows.
    ASSERT_TRUE(s.line.readBytes(command.size(), &got, kWait));
    EXPECT_EQ(got, command); // nothing arrived for the echo test itself
    ASSERT_TRUE(s.line.readFrame(&got, kWait));
    ReplyText r;
    ASSERT_TRUE(splitLineReply(got, &r));
    EXPECT_EQ(r.fields, "01D8");
}

// Each of these gets no reply: the frame sent right after it is the first one answered.
TEST(SimLine, StaysSilentForFramesNobodyShouldAnswer) {
    LineSim s({"--report-interval", "0"});
    ASSERT_TRUE(s.sim.ok()) << s.sim.error();
    std::string badSum = commandText(40, kPc, 1, 0x03);
    // Flipping the last checksum digit between '0' and '1' always changes it, whatever it was.
    badSum.back() = badSum.back() == '0' ? '1' : '0';
    std::string unterminated = lineCommand(commandText(40, kPc, 1, 0x03));
    // Drops the final end byte, so the next frame's start bytes arrive while this frame is still
    // open.
    unterminated.pop_back();
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"bad checksum", lineCommand(badSum)},
        {"nobody at 41", lineCommand(commandText(41, kPc, 1, 0x03))},
        {"source equals destination", lineCommand(commandText(40, 40, 1, 0x03))},
        {"identify sent to 0", lineCommand(commandText(0, kPc, 1, 0x03))},
        {"over-long text", lineCommand(commandText(40, kPc, 1, 0x03, std::string(2200, 'A')))},
        {"no end byte, then a new frame", unterminated},
        {"too short", lineCommand("2871")},
    };
    // Tags start at 0x41 and rise with each case. A reply carrying this case's tag shows that the
    // bad frame ahead of it was dropped and did not swallow the good one.
    int tag = 0x40;
    for (const auto& c : cases) {
        ++tag;
        // Bad and good frames go out in one write, so they reach the simulator back to back.
        ASSERT_TRUE(s.line.write(c.bytes + lineCommand(commandText(40, kPc, tag, 0x03))));
        std::string got;
        ASSERT_TRUE(s.line.readFrame(&got, kWait)) << c.what;
        ReplyText r;
        ASSERT_TRUE(splitLineReply(got, &r)) << c.what;
        EXPECT_EQ(r.tag, tag) << c.what;
    }
}

TEST(SimLine, AcceptsLowerCaseHexDigits) {
    LineSim s({"--report-interval", "0", "--instrument", "42:0x2ab"});
    ASSERT_TRUE(s.sim.ok()) << s.sim.error();
    // Destination 0x2a is 42, the instrument given above; 0x71 is the source, 0xfe the tag and 03
    // the code, all in lower case.
    std::string body = "2a71fe03"; // the checksum covers the letters as sent
    int x = 0;
    // The checksum is the XOR of the characters as sent, and it is written as two lower-case
    // digits to match the rest of the frame.
    for (char c : body)
        x ^= c;
    char sum[3];
    // Two hex digits plus the terminating NUL fit in three chars, because the XOR of ASCII bytes
    // stays below 128.
    std::snprintf(sum, sizeof sum, "%02x", x);
    ASSERT_TRUE(s.line.write(lineCommand(body + sum)));
    std::string got;
    ASSERT_TRUE(s.line.readFrame(&got, kWait));
    ReplyText r;
    ASSERT_TRUE(splitLineReply(got, &r));
    EXPECT_EQ(r.tag, 0xFE);
    EXPECT_EQ(r.fields, "02AB"); // sent in upper case
}

TEST(SimLine, SurvivesThePortBeingReopenedAndStopsCleanly) {
    LineSim s({"--report-interval", "0"});
    ASSERT_TRUE(s.sim.ok()) << s.sim.error();
    EXPECT_EQ(ask(s.line, 40, 1, 0x03).fields, "01D8");
    {
        // Opens a second handle on the same pty while the first stays open; closing it at the
        // brace must not disturb the simulator.
        SerialLine again(s.sim.ptyPath());
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(ask(again, 40, 2, 0x03).fields, "01D8");
    }
    EXPECT_EQ(ask(s.line, 40, 3, 0x03).fields, "01D8");
    const std::string link = s.sim.ptyPath();
    // The exit status must be 0. lstat below does not follow the link, so even a dangling symlink
    // left behind would be found.
    EXPECT_EQ(s.sim.stop(), 0);
    struct stat st {};
    EXPECT_NE(lstat(link.c_str(), &st), 0) << "symlink left behind";
}

TEST(SimLine, ReplacesAnOldSymlinkButNeverAnotherFile) {
    TempDir dir;
    const std::string link = dir.file("com1");
    // A dangling symlink already stands where the pty link goes, and the simulator must replace
    // it.
    ASSERT_EQ(symlink("/nonexistent/tty", link.c_str()), 0);
    {
        SimProcess sim({"--pty", link, "--report-interval", "0"});
        ASSERT_TRUE(sim.ok()) << sim.error();
        SerialLine line(link);
        EXPECT_EQ(ask(line, 40, 1, 0x03).fields, "01D8");
    }
    const std::string plain = dir.file("plain");
    {
        std::FILE* f = std::fopen(plain.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    // A regular file at the link path makes startup fail, and the file must still be there
    // afterwards.
    SimProcess refused({"--pty", plain});
    EXPECT_FALSE(refused.ok());
    EXPECT_TRUE(std::filesystem::is_regular_file(plain));
}

} // namespace

namespace {

// A paced line carries requests and replies one after the other at 10 bits a byte: the
// bytes of back-to-back exchanges, over their time, come close to the rate and never
// beyond it.
TEST(SimLine, PacedLineCarriesTheBaudRate) {
    // At 19200 baud and 10 bits a byte, the line carries 1920 bytes a second.
    const double baud = 19200, bytesPerSecond = baud / 10;
    // A FIFO of 20 records leaves enough for all six fetches to return full records.
    LineSim s({"--fifo", "20", "--report-interval", "0", "--baud", "19200"});
    ASSERT_TRUE(s.sim.ok()) << s.sim.error();
    const std::string request = lineCommand(commandText(40, kPc, 0x21, 0x82));
    std::size_t bytes = 0;
    std::string reply;
    // The first exchange is left out of the timing, so start-up delay does not lower the measured
    // rate.
    ASSERT_TRUE(s.line.write(request) && s.line.readFrame(&reply, kWait)); // line settles
    double start = now();
    for (int i = 0; i < 5; ++i) {
        reply.clear();
        ASSERT_TRUE(s.line.write(request) && s.line.readFrame(&reply, kWait));
        // Both directions share one paced line, so request and reply bytes count together.
        bytes += request.size() + reply.size();
    }
    // Bytes over elapsed time since start. For example, 1000 bytes in 0.6 s is about 1667 bytes a
    // second, inside the accepted 1152 to 1958.
    double rate = static_cast<double>(bytes) / (now() - start);
    // The last reply must be a full record, 188 characters plus framing.
    EXPECT_GT(reply.size(), 190u);
    EXPECT_LE(rate, bytesPerSecond * 1.02);
    EXPECT_GE(rate, bytesPerSecond * 0.6);
}

} // namespace
