// Serial ports on a real pseudo-terminal: the program's side is the slave (COM1), the
// test plays the line on the master side.
#include "platform/rs232.h"
#include "platform/utility.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/fd_helpers.h"
#include "support/temp_prefix.h"

namespace {

// Each test gets a fresh pseudo-terminal pair. COM1 opens the slave's path, taken from ORLIX_COM1,
// at 38400 baud with 8 data bits, no parity, 1 stop bit and 1024-byte queues, with a 0.2 s
// timeout. TearDown closes the master only if a test has not already closed it and set it to -1.
class SerialTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        setenv("ORLIX_COM1", ttyname(slave_), 1);
        ASSERT_EQ(OpenComConfig(1, "", 38400, RS232_PARITY_NONE, 8, 1, 1024, 1024), 0);
        ASSERT_EQ(SetComTime(1, 0.2), 0);
    }
    void TearDown() override {
        CloseCom(1);
        unsetenv("ORLIX_COM1");
        if (master_ >= 0) close(master_);
        close(slave_);
    }
    // Writes bytes as the far end of the line and fails the test unless every byte is written.
    void Line(const std::string& bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    int master_ = -1, slave_ = -1;
};

TEST_F(SerialTest, RawBytesPassUnchangedBothWays) {
    // The explicit length keeps the leading NUL. The bytes include LF, CR, XON (0x11), XOFF
    // (0x13), Ctrl-C, Ctrl-Z, DEL and 0xFF, and none may be translated or swallowed.
    const std::string bytes("\x00\x01\x0A\x0D\x11\x13\x03\x1A\x7F\xFF", 10);
    EXPECT_EQ(ComWrt(1, bytes.data(), 10), 10);
    // 0x155 is sent as its low byte, 0x55.
    EXPECT_EQ(ComWrtByte(1, 0x155), 1); // low 8 bits only
    EXPECT_EQ(ReadFd(master_, 11), bytes + "\x55");

    Line(bytes);
    char buf[10];
    EXPECT_EQ(ComRd(1, buf, 10), 10);
    EXPECT_EQ(ReturnRS232Err(), 0);
    EXPECT_EQ(std::string(buf, 10), bytes);
}

TEST_F(SerialTest, ReadReturnsWhatCameWithinTheTimeOut) {
    Line("abc");
    char buf[8];
    double start = Timer();
    // Only 3 of the 5 requested bytes arrive. ComRd waits out the 0.2 s timeout, returns the count
    // it got and sets RS232_TIMEOUT.
    EXPECT_EQ(ComRd(1, buf, 5), 3);
    EXPECT_EQ(ReturnRS232Err(), RS232_TIMEOUT);
    EXPECT_EQ(std::string(buf, 3), "abc");
    EXPECT_GE(Timer() - start, 0.2);

    // With nothing waiting, ComRdByte returns RS232_TIMEOUT in place of a byte value.
    EXPECT_EQ(ComRdByte(1), RS232_TIMEOUT);
    EXPECT_EQ(ReturnRS232Err(), RS232_TIMEOUT);
    Line("\xF0");
    EXPECT_EQ(ComRdByte(1), 0xF0);
    EXPECT_EQ(ReturnRS232Err(), 0);
}

TEST_F(SerialTest, ReadWaitsForAnAnswerThatComesDuringTheWait) {
    // A 3 s timeout gives the peer thread time to read "ping" and answer before the read gives up.
    ASSERT_EQ(SetComTime(1, 3.0), 0);
    std::thread peer([this] {
        if (ReadFd(master_, 4) == "ping") Line("pong!");
    });
    EXPECT_EQ(ComWrt(1, "ping", 4), 4);
    char buf[6] = {};
    // The zeroed sixth byte ends the five read bytes for EXPECT_STREQ.
    EXPECT_EQ(ComRd(1, buf, 5), 5);
    EXPECT_EQ(ReturnRS232Err(), 0);
    EXPECT_STREQ(buf, "pong!");
    peer.join();
}

TEST_F(SerialTest, ReadTermStopsAtTheTerminatorAndConsumesIt) {
    Line("abc\ndef");
    char buf[11] = {};
    // The read stops at '\n' and consumes it without storing it. The next read is cut by its count
    // ("de"), and the last finds only "f" before the timeout.
    EXPECT_EQ(ComRdTerm(1, buf, 10, '\n'), 3);
    EXPECT_EQ(ReturnRS232Err(), 0);
    EXPECT_EQ(std::string(buf, 3), "abc");
    EXPECT_EQ(ComRdTerm(1, buf, 2, '\n'), 2);
    EXPECT_EQ(std::string(buf, 2), "de");
    EXPECT_EQ(ComRdTerm(1, buf, 10, '\n'), 1);
    EXPECT_EQ(ReturnRS232Err(), RS232_TIMEOUT);
    EXPECT_EQ(buf[0], 'f');
}

TEST_F(SerialTest, FlushInQDiscardsWaitingBytes) {
    Line("1234");
    // WaitFor polls until all four bytes are counted as waiting, so the flush acts on bytes that
    // have arrived.
    ASSERT_TRUE(WaitFor([] { return GetInQLen(1) == 4; }));
    EXPECT_EQ(FlushInQ(1), 0);
    EXPECT_EQ(GetInQLen(1), 0);
    EXPECT_EQ(FlushOutQ(1), 0);
    EXPECT_GE(GetOutQLen(1), 0);
    char buf[4];
    EXPECT_EQ(ComRd(1, buf, 4), 0);
    EXPECT_EQ(ReturnRS232Err(), RS232_TIMEOUT);
}

// What one read took off the line serves the following reads, even when the line
// has gone since.
TEST_F(SerialTest, ReadsAreServedFromWhatCameInOneRead) {
    Line("abc\ndefgh");
    ASSERT_TRUE(WaitFor([] { return GetInQLen(1) == 9; }));
    char buf[8] = {};
    EXPECT_EQ(ComRd(1, buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "ab");
    // After 2 of 9 bytes are read, the 7 left include the bytes the port has already taken into
    // its own buffer.
    EXPECT_EQ(GetInQLen(1), 7) << "buffered bytes count as waiting";
    close(master_);
    master_ = -1;
    // With the master closed, these reads can be served only from that buffer.
    EXPECT_EQ(ComRdByte(1), 'c');
    EXPECT_EQ(ComRdTerm(1, buf, 5, '\n'), 0); // the terminator comes first
    EXPECT_EQ(ReturnRS232Err(), 0);
    // The count of 3 fills before 'h' is reached, so "gh" stay for the reads after it.
    EXPECT_EQ(ComRdTerm(1, buf, 3, 'h'), 3);
    EXPECT_EQ(std::string(buf, 3), "def");
    EXPECT_EQ(ComRdByte(1), 'g') << "the terminator stays when the count fills first";
    EXPECT_EQ(ComRd(1, buf, 1), 1);
    EXPECT_EQ(buf[0], 'h');
}

TEST_F(SerialTest, FlushInQDropsBufferedAndWaitingBytes) {
    Line("12345");
    char buf[8];
    ASSERT_TRUE(WaitFor([] { return GetInQLen(1) == 5; }));
    ASSERT_EQ(ComRd(1, buf, 1), 1); // the other four stay buffered
    Line("678");
    ASSERT_TRUE(WaitFor([] { return GetInQLen(1) == 7; }));
    EXPECT_EQ(FlushOutQ(1), 0);
    // Of the 7 bytes, 4 are in the port's buffer and 3 still wait on the line; both must go, so
    // the next byte read is the "9" written after the flush.
    EXPECT_EQ(FlushInQ(1), 0);
    EXPECT_EQ(GetInQLen(1), 0);
    Line("9");
    EXPECT_EQ(ComRdByte(1), '9');
}

// A flush of the output put off to the next call never takes the bytes written after it.
TEST_F(SerialTest, WritesAfterAFlushLeaveAtOnce) {
    // The frame is written after FlushOutQ alone and after FlushOutQ followed by FlushInQ, and
    // each time it must reach the line whole.
    for (bool withInputFlush : {false, true}) {
        SCOPED_TRACE(withInputFlush);
        EXPECT_EQ(FlushOutQ(1), 0);
        if (withInputFlush) {
            EXPECT_EQ(FlushInQ(1), 0);
        }
        EXPECT_EQ(ComWrt(1, "frame", 5), 5);
        EXPECT_EQ(ReadFd(master_, 5), "frame");
    }
}

TEST_F(SerialTest, TimeOutStaysExactWithBytesBuffered) {
    Line("xyz");
    ASSERT_TRUE(WaitFor([] { return GetInQLen(1) == 3; }));
    ASSERT_EQ(ComRdByte(1), 'x');
    char buf[8];
    double start = Timer();
    EXPECT_EQ(ComRd(1, buf, 5), 2);
    double took = Timer() - start;
    EXPECT_EQ(ReturnRS232Err(), RS232_TIMEOUT);
    EXPECT_EQ(std::string(buf, 2), "yz");
    // The bytes already buffered neither cut the wait short nor stretch it: the read returns "yz"
    // after the 0.2 s timeout and well within 1 s.
    EXPECT_GE(took, 0.2);
    EXPECT_LT(took, 1.0);
}

TEST_F(SerialTest, HangUpEndsTheReadAtOnceWithAnError) {
    ASSERT_EQ(SetComTime(1, 5.0), 0);
    // Closing the master hangs up the line. The read must fail with RS232_READ_FAILED long before
    // its 5 s timeout.
    close(master_);
    master_ = -1;
    char buf[4];
    double start = Timer();
    EXPECT_EQ(ComRd(1, buf, 4), 0);
    EXPECT_EQ(ReturnRS232Err(), RS232_READ_FAILED);
    EXPECT_LT(Timer() - start, 2.0);
}

TEST(SerialErrors, BadPortsAndDevicesGiveTheirCodes) {
    char buf[4];
    // Port 7 was never opened, and port 0 is out of range. The calls return the error code itself
    // and also leave it for ReturnRS232Err.
    EXPECT_EQ(ComRd(7, buf, 4), RS232_PORT_NOT_OPEN);
    EXPECT_EQ(ReturnRS232Err(), RS232_PORT_NOT_OPEN);
    EXPECT_EQ(ComWrtByte(0, 1), RS232_BAD_PORT_NUMBER);
    EXPECT_EQ(SetComTime(7, 1.0), RS232_PORT_NOT_OPEN);
    EXPECT_EQ(CloseCom(7), RS232_PORT_NOT_OPEN);

    // With an empty name, the device path comes from ORLIX_COM7. A missing path and /dev/null,
    // which is not a terminal, both give RS232_CANNOT_OPEN; a baud rate of 12345 and 9 data bits
    // give RS232_BAD_PARAMETER.
    setenv("ORLIX_COM7", "/nonexistent/tty", 1);
    EXPECT_EQ(OpenComConfig(7, "", 38400, 0, 8, 1, 1024, 1024), RS232_CANNOT_OPEN);
    setenv("ORLIX_COM7", "/dev/null", 1); // no terminal
    EXPECT_EQ(OpenComConfig(7, "", 38400, 0, 8, 1, 1024, 1024), RS232_CANNOT_OPEN);
    EXPECT_EQ(OpenComConfig(7, "", 12345, 0, 8, 1, 1024, 1024), RS232_BAD_PARAMETER);
    EXPECT_EQ(OpenComConfig(7, "", 38400, 0, 9, 1, 1024, 1024), RS232_BAD_PARAMETER);
    unsetenv("ORLIX_COM7");
}

// A terminal that the user may not open (on Debian: not in the group dialout) says so by
// its own code. root opens anything, so a child of root tries it as nobody.
TEST(SerialErrors, ATerminalTheUserMayNotOpenIsAPermissionError) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const std::string device = ttyname(slave);
    // Mode 0 on the slave takes away every permission bit.
    ASSERT_EQ(fchmod(slave, 0), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // When running as root, the child first switches to group and user 65534, exiting with 2 if
    // that fails. It then exits 0 only if opening port 8 by the slave's path gives
    // RS232_ACCESS_DENIED. _exit skips the atexit handlers the child inherited from the parent.
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        _exit(OpenComConfig(8, device.c_str(), 38400, 0, 8, 1, 1024, 1024) == RS232_ACCESS_DENIED
                  ? 0
                  : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child must have exited normally with status 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    close(slave);
    close(master);
}

} // namespace
