// The link over a real pseudo-terminal: the link opens the slave as its COM port and the
// test plays the line on the master side, with or without a peer that echoes every byte.
#include "orlix/link/config.h"
#include "orlix/link/transport.h"
#include "platform/utility.h"
#include "support/temp_prefix.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

#include "support/fd_helpers.h"
#include "wait_calls.h"

namespace {

// The five bytes the link writes right after opening, read back from the master by the tests.
const std::string kProbe("\xFF\x55\x33\x0F\xFF", 5);

// Sends back every byte that arrives on the master side, like a two-wire bus.
class EchoPeer {
  public:
    // The pipe lets the destructor wake the thread, because ReadUntilStopped watches stop_[0]
    // beside the master and a read on the master alone would not end by itself.
    explicit EchoPeer(int master) : master_(master) {
        if (pipe(stop_) != 0) std::abort();
        thread_ = std::thread([this] { Run(); });
    }
    // One byte on the pipe stops the loop. join comes before the pipe is closed, so the thread
    // never waits on a closed descriptor. The master belongs to the fixture, not to this object.
    ~EchoPeer() {
        ssize_t n = write(stop_[1], "x", 1);
        (void)n;
        thread_.join();
        close(stop_[0]);
        close(stop_[1]);
    }

  private:
    // The callback reports whether the whole chunk went back in one write.
    void Run() {
        ReadUntilStopped(master_, stop_[0], [this](const char* buf, size_t n) {
            return write(master_, buf, n) == static_cast<ssize_t>(n);
        });
    }
    int master_;
    int stop_[2];
    std::thread thread_;
};

class SerialLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // openpty gives a master/slave pair. ORLIX_COM3 names the slave and NrZlaczaRS 3 selects
        // it, so the link opens the slave while the test drives the master.
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        setenv("ORLIX_COM3", ttyname(slave_), 1);
        TypLacza = ORLIX_LINK_SERIAL;
        NrZlaczaRS = 3;
        CzasOczekiwaniaRS = 0.2;
        Orlix_JestEcho = 0;
    }
    void TearDown() override {
        // The link is closed first, so the slave is closed only after the link has released its
        // own descriptor.
        Orlix_ZamZlacze();
        unsetenv("ORLIX_COM3");
        close(master_);
        close(slave_);
    }
    void Line(const std::string& bytes) {
        // Plays bytes into the line as the far end would; all of them must go out in one write.
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    TempPrefix machine_;
    int master_ = -1, slave_ = -1;
};

TEST_F(SerialLinkTest, OpenWithoutEchoSendsTheProbeAndClearsTheFlag) {
    // The flag starts at 1 to show that opening clears it when the probe does not come back. The
    // error afterwards is -99, the same value a timed-out read leaves.
    Orlix_JestEcho = 1;
    EXPECT_EQ(Orlix_IniZlacze(0), 0);
    EXPECT_EQ(Orlix_JestEcho, 0);
    EXPECT_EQ(Orlix_BladLacza, -99);
    EXPECT_EQ(ReadFd(master_, 5), kProbe);
}

TEST_F(SerialLinkTest, OpenOnAnEchoingLineSetsTheFlag) {
    EchoPeer echo(master_);
    EXPECT_EQ(Orlix_IniZlacze(0), 0);
    EXPECT_EQ(Orlix_JestEcho, 1);
    EXPECT_EQ(Orlix_BladLacza, 0);
    // What we send comes back, so a command can read its own bytes.
    Orlix_ComWrt("0571", 4);
    char buf[5];
    EXPECT_EQ(Orlix_ComRd(buf, 4), 4);
    EXPECT_STREQ(buf, "0571");
}

TEST_F(SerialLinkTest, DifferentBytesBackLeaveTheFlagAsItWas) {
    // The peer answers the probe with five different bytes. The flag keeps its earlier 1, so it
    // changes only when the returned bytes match the probe.
    std::thread peer([this] {
        if (ReadFd(master_, 5) == kProbe) Line("abcde");
    });
    Orlix_JestEcho = 1;
    EXPECT_EQ(Orlix_IniZlacze(0), 0);
    peer.join();
    EXPECT_EQ(Orlix_JestEcho, 1);
}

TEST_F(SerialLinkTest, BytesBothWaysAndTimeOuts) {
    ASSERT_EQ(Orlix_IniZlacze(0), 0);
    ReadFd(master_, 5); // the probe
    // 0x1FF goes out as its low byte 0xFF, which the master then reads first.
    EXPECT_EQ(Orlix_ComWrtByte(0x1FF), 1);
    EXPECT_EQ(Orlix_ComWrt("\x00\x01"
                           "0A",
                           4),
              4);
    EXPECT_EQ(Orlix_BladLacza, 0);
    EXPECT_EQ(ReadFd(master_, 5), std::string("\xFF\x00\x01"
                                              "0A",
                                              5));

    Line(std::string("\x00"
                     "71\xFF",
                     4));
    // The first byte read is 0x00. ComRd then reads '7' and '1' and puts a terminator after them,
    // which is why buf[2] is 0 rather than 'z'.
    EXPECT_EQ(Orlix_ComRdByte(), 0);
    char buf[8];
    std::memset(buf, 'z', sizeof buf);
    EXPECT_EQ(Orlix_ComRd(buf, 2), 2);
    EXPECT_EQ(std::string(buf, 3), std::string("71\0", 3));
    EXPECT_EQ(Orlix_ComRdByte(), -1); // 0xFF as a signed byte
    EXPECT_EQ(Orlix_BladLacza, 0);

    // Nothing more comes: the read times out and its buffer holds zeros.
    std::memset(buf, 'z', sizeof buf);
    // A read of 6 that gets nothing zeroes 7 bytes, the 6 asked for plus the terminator, and
    // leaves buf[7] as it was.
    EXPECT_EQ(Orlix_ComRd(buf, 6), 0);
    EXPECT_EQ(Orlix_BladLacza, -99);
    EXPECT_EQ(std::string(buf, 7), std::string(7, '\0'));
    EXPECT_EQ(buf[7], 'z');
    Orlix_ComRdByte();
    EXPECT_EQ(Orlix_BladLacza, -99);

    Line("ab;c");
    // Returns the count of bytes before ';', and the successful read resets the earlier -99 to 0.
    EXPECT_EQ(Orlix_ComRdTerm(buf, 6, ';'), 2);
    EXPECT_EQ(std::string(buf, 2), "ab");
    EXPECT_EQ(Orlix_BladLacza, 0);
}

TEST_F(SerialLinkTest, QueuesCanBeFlushedAndMeasured) {
    ASSERT_EQ(Orlix_IniZlacze(0), 0);
    Line("123");
    double end = Timer() + 5;
    // The pty delivers the bytes asynchronously, so the test polls for up to 5 s instead of
    // reading the length once.
    while (Orlix_GetInQLen() < 3 && Timer() < end)
        poll(nullptr, 0, 1);
    EXPECT_EQ(Orlix_GetInQLen(), 3);
    EXPECT_EQ(Orlix_FlushInQ(), 0);
    EXPECT_EQ(Orlix_GetInQLen(), 0);
    EXPECT_EQ(Orlix_FlushOutQ(), 0);
    // Only a non-negative length is required after flushing.
    EXPECT_GE(Orlix_GetOutQLen(), 0);
    EXPECT_EQ(Orlix_BladLacza, 0);
}

TEST_F(SerialLinkTest, TimeOutCanBeChangedAndRestored) {
    ASSERT_EQ(Orlix_IniZlacze(0), 0);
    // Zero and negative time-outs are refused with 1, while 1.0 s is accepted and the next read
    // then waits at least that long.
    EXPECT_EQ(Orlix_ZmienCzasOczekiwania(0), 1);
    EXPECT_EQ(Orlix_ZmienCzasOczekiwania(-1), 1);
    ASSERT_EQ(Orlix_ZmienCzasOczekiwania(1.0), 0);
    double start = Timer();
    Orlix_ComRdByte();
    EXPECT_GE(Timer() - start, 1.0);
    ASSERT_EQ(Orlix_PrzywrocCzasOczekiwania(), 0);
    start = Timer();
    Orlix_ComRdByte();
    // After Orlix_PrzywrocCzasOczekiwania the read times out in under 1 s, so the 1.0 s set before
    // no longer applies.
    EXPECT_LT(Timer() - start, 1.0);
    EXPECT_EQ(Orlix_BladLacza, -99);
}

TEST_F(SerialLinkTest, OpenAndCloseFailures) {
    // Arguments 2 and -1 are refused with 1 and open nothing. A write then has no port and sets an
    // error, and a close returns -1.
    EXPECT_EQ(Orlix_IniZlacze(2), 1);
    EXPECT_EQ(Orlix_IniZlacze(-1), 1);
    Orlix_ComWrt("x", 1); // nothing was opened
    EXPECT_NE(Orlix_BladLacza, 0);
    EXPECT_EQ(Orlix_ZamZlacze(), -1);

    setenv("ORLIX_COM3", (machine_.path() / "no-such-tty").string().c_str(), 1);
    // A path that does not exist makes opening fail with -1. Pointing back at the slave opens it
    // again, and a second close returns -1.
    EXPECT_EQ(Orlix_IniZlacze(0), -1);
    setenv("ORLIX_COM3", ttyname(slave_), 1);
    EXPECT_EQ(Orlix_IniZlacze(0), 0);
    EXPECT_EQ(Orlix_ZamZlacze(), 0);
    EXPECT_EQ(Orlix_ZamZlacze(), -1);
}

// A read keeps its time-out and the program gets its turn every 20 ms of it; bytes that
// come meanwhile are read.
TEST_F(SerialLinkTest, TheWaitFunctionRunsEvery20MsOfARead) {
    ASSERT_EQ(Orlix_IniZlacze(0), 0);
    ReadFd(master_, 5); // the probe
    ASSERT_EQ(Orlix_ZmienCzasOczekiwania(0.5), 0);
    int calls = 0;
    // The fifth call of the wait function sends 'A', so the first read ends with that byte before
    // its 0.5 s run out. The second read gets nothing, must last the full 0.5 s, and must leave no
    // gap of 50 ms or more between calls.
    WaitCalls waits([&] {
        if (++calls == 5) Line("A");
    });
    EXPECT_EQ(Orlix_ComRdByte(), 'A');
    EXPECT_EQ(Orlix_BladLacza, 0);
    double start = Timer();
    Orlix_ComRdByte();
    double end = Timer();
    EXPECT_EQ(Orlix_BladLacza, -99);
    EXPECT_GE(end - start, 0.5);
    EXPECT_LT(waits.LongestGap(start, end), 0.05);
}

// The program may quit while the link waits: the read ends at once with an error.
TEST_F(SerialLinkTest, ClosingTheLinkInTheWaitFunctionEndsTheRead) {
    ASSERT_EQ(Orlix_IniZlacze(0), 0);
    ReadFd(master_, 5);
    ASSERT_EQ(Orlix_ZmienCzasOczekiwania(2.0), 0);
    // Closing from the first call ends the read at once, well before 2 s, with an error other than
    // the time-out -99.
    WaitCalls waits([] { Orlix_ZamZlacze(); });
    double start = Timer();
    Orlix_ComRdByte();
    EXPECT_LT(Timer() - start, 1.0);
    EXPECT_NE(Orlix_BladLacza, 0);
    EXPECT_NE(Orlix_BladLacza, -99);
    EXPECT_EQ(waits.count(), 1u);
}

// With the modem link type nothing goes over a line. ComWrt still reports 3, ComWrtByte reports 0,
// and reads return 0 while zeroing the bytes asked for plus one, so of "abcde" only 'e' is left.
// The error set to 1234 is never touched.
TEST(ModemLink, MovesNoDataAndKeepsTheErrorState) {
    TypLacza = ORLIX_LINK_MODEM;
    ASSERT_EQ(Orlix_IniZlacze(0), 0);
    Orlix_BladLacza = 1234;
    char buf[5] = {'a', 'b', 'c', 'd', 'e'};
    EXPECT_EQ(Orlix_ComWrt("abc", 3), 3);
    EXPECT_EQ(Orlix_ComWrtByte(0x01), 0);
    EXPECT_EQ(Orlix_ComRd(buf, 3), 0);
    EXPECT_EQ(std::string(buf, 5), std::string("\0\0\0\0e", 5));
    EXPECT_EQ(Orlix_ComRdByte(), 0);
    EXPECT_EQ(Orlix_ComRdTerm(buf, 3, ';'), 0);
    EXPECT_EQ(Orlix_FlushInQ(), 0);
    EXPECT_EQ(Orlix_FlushOutQ(), 0);
    EXPECT_EQ(Orlix_GetInQLen(), 0);
    EXPECT_EQ(Orlix_GetOutQLen(), 0);
    EXPECT_EQ(Orlix_ZmienCzasOczekiwania(1.0), 0);
    EXPECT_EQ(Orlix_PrzywrocCzasOczekiwania(), 0);
    EXPECT_EQ(Orlix_BladLacza, 1234);
    EXPECT_EQ(Orlix_ZamZlacze(), 0);
    // The global error and link type go back to 0 and serial, because later tests rely on both.
    Orlix_BladLacza = 0;
    TypLacza = ORLIX_LINK_SERIAL;
}

} // namespace
