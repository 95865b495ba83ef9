// TCP client against a real listening socket on 127.0.0.1.
#include "platform/tcp.h"
#include "platform/utility.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "support/fd_helpers.h"

namespace {

// A listening socket on 127.0.0.1 with a free port, and the one accepted peer.
class Listener {
  public:
    // The helper binds a listening socket on the loopback address and writes the port it got into
    // `port`; the port is kept for the client's connects.
    Listener() {
        int port = 0;
        fd_ = ListenOnLoopback(4, &port);
        port_ = static_cast<unsigned>(port);
    }
    // Only descriptors still open are closed: ClosePeer and CloseListener set theirs to -1, so a
    // socket closed during a test is not closed a second time here.
    ~Listener() {
        if (peer_ >= 0) close(peer_);
        if (fd_ >= 0) close(fd_);
    }
    unsigned port() const { return port_; }
    // Waits at most 5 s for a pending connection, so a connect that never arrives fails the test
    // instead of blocking it; a second call would replace `peer_` without closing the first peer.
    bool Accept() {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 5000) != 1) return false;
        peer_ = accept(fd_, nullptr, nullptr);
        return peer_ >= 0;
    }
    // One send must take the whole string; an ASSERT in a helper ends only the helper, and the
    // test goes on.
    void Send(const std::string& s) {
        ASSERT_EQ(send(peer_, s.data(), s.size(), 0), (ssize_t)s.size());
    }
    // Reads until `n` bytes have come, each recv capped at the bytes still missing and at the
    // buffer's 256. It stops early on 5 s of silence, on the peer's close (r == 0) or on an error,
    // and returns what came so far, so a short answer shows as a mismatch, not a hang. Example: n
    // = 10 with "b000Ahello" already queued takes one recv of min(256, 10) = 10 bytes.
    std::string Receive(size_t n) {
        std::string got;
        while (got.size() < n) {
            pollfd p{peer_, POLLIN, 0};
            if (poll(&p, 1, 5000) != 1) break;
            char buf[256];
            ssize_t r = recv(peer_, buf, std::min(sizeof buf, n - got.size()), 0);
            if (r <= 0) break;
            got.append(buf, static_cast<size_t>(r));
        }
        return got;
    }
    // Closing the accepted socket lets the client see the end of the stream; the tests use it to
    // cause disconnect events and failing reads.
    void ClosePeer() {
        close(peer_);
        peer_ = -1;
    }
    void CloseListener() {
        close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1, peer_ = -1;
    unsigned port_ = 0;
};

// Records the events of one connection; reads `readPerEvent` bytes on each data-ready.
struct Recorder {
    // Every event type the callback saw, in order of delivery.
    std::vector<int> events;
    std::string data;
    // Bytes asked for on each data-ready; at most 64, the size of the callback's buffer.
    unsigned readPerEvent = 64;
    bool disconnectOnClose = false;
};

// The data is read inside the callback with a 1000 timeout; what it leaves unread is what later
// events are expected to deliver.
int RecordEvent(unsigned handle, int xType, int /*errCode*/, void* callbackData) {
    auto* r = static_cast<Recorder*>(callbackData);
    r->events.push_back(xType);
    if (xType == TCP_DATAREADY) {
        char buf[64];
        int n = ClientTCPRead(handle, buf, r->readPerEvent, 1000);
        if (n > 0) r->data.append(buf, static_cast<size_t>(n));
    }
    // Drops the connection from inside its own disconnect callback, which the engine must allow.
    if (xType == TCP_DISCONNECT && r->disconnectOnClose) DisconnectFromTCPServer(handle);
    return 0;
}

class TcpTest : public ::testing::Test {
  protected:
    // The client connects first, then the listener accepts the already queued connection.
    void Connect() {
        ASSERT_EQ(
            ConnectToTCPServer(&handle_, server_.port(), "127.0.0.1", RecordEvent, &rec_, 2000), 0);
        ASSERT_TRUE(server_.Accept());
    }
    // Tests that have already dropped their connection set `handle_` to 0, so it is not
    // disconnected twice.
    void TearDown() override {
        if (handle_) DisconnectFromTCPServer(handle_);
    }

    Listener server_;
    Recorder rec_;
    unsigned handle_ = 0;
};

TEST_F(TcpTest, WritesReachThePeerAndAnswersComeAsDataReady) {
    Connect();
    EXPECT_EQ(ClientTCPWrite(handle_, "b000Ahello", 10, 500), 10);
    EXPECT_EQ(server_.Receive(10), "b000Ahello");
    server_.Send("xyz");
    // One event delivered, and after the callback read all three bytes nothing is pending any
    // more.
    EXPECT_EQ(WaitForTCPEvents(5.0), 1);
    EXPECT_EQ(rec_.events, std::vector<int>{TCP_DATAREADY});
    EXPECT_EQ(rec_.data, "xyz");
    EXPECT_EQ(ProcessTCPEvents(), 0);
}

TEST_F(TcpTest, DataReadyRepeatsWhileUnreadDataRemains) {
    Connect();
    rec_.readPerEvent = 1;
    server_.Send("abc");
    ASSERT_EQ(WaitForTCPEvents(5.0), 1);
    // With one byte read per event, "abc" needs three data-ready events; the loop handles events
    // until the data is complete or none is left.
    while (rec_.data.size() < 3 && ProcessTCPEvents() == 1) {
    }
    EXPECT_EQ(rec_.data, "abc");
    EXPECT_EQ(rec_.events.size(), 3u);
    EXPECT_EQ(ProcessTCPEvents(), 0);
}

// The first event takes all that came into the connection's buffer: what the callback
// leaves there is delivered at once by the next wait and by the event loop, though the
// socket itself has nothing more.
TEST_F(TcpTest, BufferedDataIsDeliveredOnEveryEventPath) {
    Connect();
    rec_.readPerEvent = 1;
    server_.Send("abcd");
    ASSERT_EQ(WaitForTCPEvents(5.0), 1);
    ASSERT_EQ(rec_.data, "a");
    // The second byte comes from the connection's buffer, so the wait returns well within a
    // second, not after its 5 s limit.
    double start = Timer();
    EXPECT_EQ(WaitForTCPEvents(5.0), 1);
    EXPECT_LT(Timer() - start, 1.0);
    EXPECT_EQ(rec_.data, "ab");

    std::unique_ptr<QCoreApplication> app;
    // Static because the application object keeps references to argc and argv for as long as it
    // lives; one is made only if no earlier test made one.
    static int argc = 1;
    static char name[] = "tests_platform";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
    EXPECT_TRUE(QTest::qWaitFor([&] { return rec_.data == "abcd"; }, 5000));
    EXPECT_EQ(rec_.events, std::vector<int>(4, TCP_DATAREADY));
    char buf[4];
    // Socket and buffer are both empty now, so a short read times out.
    EXPECT_EQ(ClientTCPRead(handle_, buf, 4, 50), TCP_TIMEOUT);
}

TEST_F(TcpTest, PeerCloseIsOneDisconnectEvent) {
    Connect();
    // After the peer's close the callback disconnects; exactly one disconnect event follows, the
    // handle becomes invalid, and `handle_` is cleared so TearDown skips it.
    rec_.disconnectOnClose = true; // the callback may drop its own connection
    server_.ClosePeer();
    EXPECT_EQ(WaitForTCPEvents(5.0), 1);
    EXPECT_EQ(rec_.events, std::vector<int>{TCP_DISCONNECT});
    EXPECT_EQ(ProcessTCPEvents(), 0);
    EXPECT_EQ(DisconnectFromTCPServer(handle_), TCP_BAD_HANDLE);
    handle_ = 0;
}

TEST_F(TcpTest, ReadsOnAClosedConnectionFailAtOnce) {
    Connect();
    server_.ClosePeer();
    char buf[4];
    // A closed peer makes the read fail at once with TCP_READ_FAILED, without waiting out its 5000
    // timeout.
    EXPECT_EQ(ClientTCPRead(handle_, buf, 4, 5000), TCP_READ_FAILED);
}

TEST_F(TcpTest, QuietConnectionTimesOut) {
    Connect();
    char buf[4];
    EXPECT_EQ(ClientTCPRead(handle_, buf, 4, 50), TCP_TIMEOUT);
    double start = Timer();
    // No event in 0.1 s: the wait returns 0, and only after the full time has passed.
    EXPECT_EQ(WaitForTCPEvents(0.1), 0);
    EXPECT_GE(Timer() - start, 0.1);
    EXPECT_TRUE(rec_.events.empty());
}

TEST(TcpErrors, RefusedConnectAndBadHandles) {
    unsigned port;
    {
        Listener closed;
        port = closed.port();
    }
    unsigned handle = 0;
    EXPECT_EQ(ConnectToTCPServer(&handle, port, "127.0.0.1", RecordEvent, nullptr, 1000),
              TCP_CANNOT_CONNECT);
    // An empty host name is rejected with some negative code.
    EXPECT_LT(ConnectToTCPServer(&handle, port, "", RecordEvent, nullptr, 1000), 0);
    char buf[4];
    // Handles 99 and 0 were never issued.
    EXPECT_EQ(ClientTCPRead(99, buf, 4, 10), TCP_BAD_HANDLE);
    EXPECT_EQ(ClientTCPWrite(0, buf, 4, 10), TCP_BAD_HANDLE);
}

// Events also arrive while the Qt event loop runs, for connections made before or after
// the application object.
TEST_F(TcpTest, EventLoopDeliversEvents) {
    // The fixture's connection is made before the application object, the second one after it;
    // both must deliver during qWaitFor.
    Connect();
    std::unique_ptr<QCoreApplication> app;
    static int argc = 1;
    static char name[] = "tests_platform";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);

    Listener second;
    Recorder rec2;
    unsigned h2 = 0;
    ASSERT_EQ(ConnectToTCPServer(&h2, second.port(), "127.0.0.1", RecordEvent, &rec2, 2000), 0);
    ASSERT_TRUE(second.Accept());

    server_.Send("first");
    second.Send("second");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return rec_.data == "first" && rec2.data == "second"; }, 5000));
    second.ClosePeer();
    // Two events for the second connection: its data, then the disconnect.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rec2.events.size() == 2; }, 5000));
    EXPECT_EQ(rec2.events.back(), TCP_DISCONNECT);
    // The fixture tracks only `handle_`, so the second handle is dropped here.
    DisconnectFromTCPServer(h2);
}

} // namespace
