// The link over the Orlix TCP relay, against a small relay inside the test that listens
// on 127.0.0.1 and answers each message from a script.
#include "orlix/link/config.h"
#include "orlix/link/transport.h"
#include "platform/userint.h"
#include "platform/utility.h"
#include "support/frames.h"
#include "support/temp_prefix.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/fd_helpers.h"
#include "wait_calls.h"

namespace {

// Accepts one client and answers every complete relay message ('b' | hex4 | payload)
// with what the script returns for its payload (nothing when it returns nullopt).
class RelayPeer {
  public:
    using Script = std::function<std::optional<std::string>(const std::string& payload)>;

    RelayPeer() {
        int port = 0;
        // The port is chosen by ListenOnLoopback and kept so the tests can point the link at it.
        listen_ = ListenOnLoopback(1, &port);
        port_ = static_cast<unsigned>(port);
        if (pipe(stop_) != 0) std::abort();
        thread_ = std::thread([this] { Run(); });
    }
    ~RelayPeer() {
        // One stop byte ends both the wait for a client and the read loop. The thread is joined
        // before any descriptor it uses is closed.
        ssize_t n = write(stop_[1], "x", 1);
        (void)n;
        thread_.join();
        if (client_ >= 0) close(client_);
        close(listen_);
        close(stop_[0]);
        close(stop_[1]);
    }
    unsigned port() const { return port_; }
    void SetScript(Script s) {
        std::lock_guard<std::mutex> lock(mutex_);
        script_ = std::move(s);
    }
    // Whole messages received so far, header included.
    std::vector<std::string> Messages() {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }
    // Waits (bounded) until n messages have come; true when they did.
    bool WaitMessages(size_t n) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5),
                                 [&] { return messages_.size() >= n; });
    }
    // Waits (bounded) until the client has closed its end; true when it did.
    bool WaitClientClosed() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [this] { return clientClosed_; });
    }
    void Send(const std::string& bytes) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Waits up to 5 s for the client, then sends bytes unprompted, for example a late answer
        // that the link must take up on its next exchange.
        changed_.wait_for(lock, std::chrono::seconds(5), [this] { return client_ >= 0; });
        ASSERT_EQ(send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL), (ssize_t)bytes.size());
    }
    void CloseClient() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(5), [this] { return client_ >= 0; });
        // shutdown rather than close, so client_ stays a valid descriptor for the reader thread
        // until the destructor closes it.
        shutdown(client_, SHUT_RDWR);
    }

  private:
    void Run() {
        pollfd p[2] = {{listen_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        // A stop before any connection returns at once and leaves client_ at -1, so the destructor
        // closes nothing.
        if (poll(p, 2, -1) <= 0 || p[1].revents) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // client_ is set under the lock and then notified, so Send and CloseClient, which wait
            // for client_ >= 0, can proceed.
            client_ = accept(listen_, nullptr, nullptr);
        }
        changed_.notify_all();
        std::string in;
        bool closed = ReadUntilStopped(client_, stop_[0], [&](const char* buf, size_t n) {
            in.append(buf, n);
            TakeMessages(&in);
            return true;
        });
        // Only a closed client, not a stop, sets clientClosed_, which is what WaitClientClosed
        // waits for.
        if (!closed) return;
        std::lock_guard<std::mutex> lock(mutex_);
        clientClosed_ = true;
        changed_.notify_all();
    }
    void TakeMessages(std::string* in) {
        // A message is 'b', four hex digits of length, then that many payload bytes. For example,
        // "b000A0571140305" has length 10 and payload 0571140305. A partial message stays in the
        // buffer until the rest arrives.
        while (in->size() >= 5) {
            size_t len = std::stoul(in->substr(1, 4), nullptr, 16);
            if (in->size() < 5 + len) return;
            std::string message = in->substr(0, 5 + len);
            in->erase(0, 5 + len);
            std::optional<std::string> reply;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                messages_.push_back(message);
                // The script runs under the lock so SetScript cannot replace it mid-call. The
                // reply is sent only after the lock is released.
                if (script_) reply = script_(message.substr(5));
            }
            changed_.notify_all();
            if (reply) send(client_, reply->data(), reply->size(), MSG_NOSIGNAL);
        }
    }

    int listen_ = -1, client_ = -1;
    int stop_[2];
    unsigned port_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    Script script_;
    std::vector<std::string> messages_;
    bool clientClosed_ = false;
    std::thread thread_;
};

// Filled by RecordPopup in place of showing a window, and cleared in each SetUp.
std::vector<std::string> g_popupTitles, g_popupTexts;

int RecordPopup(const PopupRequest& r, char*, int) {
    g_popupTitles.push_back(r.title ? r.title : "");
    g_popupTexts.push_back(r.text ? r.text : "");
    return r.kind == POPUP_GENERIC ? 1 : 0;
}

class RelayLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_popupTitles.clear();
        g_popupTexts.clear();
        previous_ = SetPopupHandler(RecordPopup);
        TypLacza = ORLIX_LINK_TCP;
        std::strcpy(NazwaServeraOrlixTCP, "127.0.0.1");
        NrPortuTCP = static_cast<int>(relay_.port());
        TCPIP_TimeOut = 500;
        Orlix_BladLacza = 0;
    }
    void TearDown() override {
        // The serial type and the earlier popup handler are restored so that other suites see
        // their usual settings.
        Orlix_ZamZlacze();
        TypLacza = ORLIX_LINK_SERIAL;
        SetPopupHandler(previous_);
    }
    void Open() { ASSERT_EQ(Orlix_IniZlacze(0), 0); }
    // Writes a command the way the frame layer does: preamble, text, end byte.
    int Command(const std::string& text) {
        // Both queues are flushed so that leftover bytes from an earlier exchange do not join this
        // message.
        Orlix_FlushOutQ();
        Orlix_FlushInQ();
        for (int b : {0xFF, 0xFF, 0x00})
            Orlix_ComWrtByte(b);
        Orlix_ComWrt(text.data(), static_cast<int>(text.size()));
        // Writing the 01 end byte sends the message, and its result is returned so tests can check
        // it.
        return Orlix_ComWrtByte(0x01);
    }
    std::string ReadAnswer() {
        char buf[1100];
        // Reads up to 1099 bytes, more than the 1024-byte answer limit; n counts what came.
        int n = Orlix_ComRd(buf, 1099);
        return std::string(buf, static_cast<size_t>(n));
    }

    TempPrefix machine_;
    RelayPeer relay_;
    PopupHandler previous_ = nullptr;
};

TEST_F(RelayLinkTest, DataReplyReadsLikeTheSerialLine) {
    relay_.SetScript([](const std::string& p) -> std::optional<std::string> {
        if (p == "0571140305") return relayData("71051400010007");
        return std::nullopt;
    });
    Open();
    // 1 + the position of the 01 after the 14 answer characters.
    EXPECT_EQ(Command("0571140305"), 16);
    EXPECT_EQ(Orlix_BladLacza, 0);
    ASSERT_EQ(relay_.Messages().size(), 1u);
    // Header 'b', length 000A (10), then the 10-character command; neither the preamble nor the
    // end byte is sent.
    EXPECT_EQ(relay_.Messages()[0], "b000A0571140305");
    EXPECT_EQ(Orlix_ComRdByte(), 0x00);
    char buf[16];
    std::memset(buf, 'z', sizeof buf);
    EXPECT_EQ(Orlix_ComRd(buf, 14), 14);
    EXPECT_EQ(std::string(buf, 15), std::string("71051400010007\0", 15));
    // ComRd stops at the end byte, so it reads 0 and leaves the 01 for ComRdByte.
    EXPECT_EQ(Orlix_ComRd(buf, 4), 0); // stops before the end byte
    EXPECT_EQ(Orlix_ComRdByte(), 0x01);
    EXPECT_EQ(Orlix_BladLacza, 0);
    EXPECT_EQ(Orlix_GetInQLen(), 0);
    EXPECT_EQ(Orlix_GetOutQLen(), 0);
}

TEST_F(RelayLinkTest, RelayErrorReplyGivesItsCodeAndEmptyReads) {
    relay_.SetScript([](const std::string& p) -> std::optional<std::string> {
        if (p == "bad") return relayError(5);
        if (p == "garbled") return std::string("c0004zz05");
        return relayData("ok");
    });
    Open();
    Command("bad");
    // The relay's code 5 becomes the link error. Reads then return nothing and zero their buffers,
    // and FlushInQ resets the error to 0.
    EXPECT_EQ(Orlix_BladLacza, 5);
    char buf[8];
    std::memset(buf, 'z', sizeof buf);
    EXPECT_EQ(Orlix_ComRd(buf, 4), 0);
    EXPECT_EQ(std::string(buf, 5), std::string(5, '\0'));
    EXPECT_EQ(Orlix_ComRdByte(), 0);
    EXPECT_EQ(Orlix_ComRdTerm(buf, 4, ';'), 0);
    EXPECT_EQ(Orlix_FlushInQ(), 0);
    EXPECT_EQ(Orlix_BladLacza, 0);

    // An error reply without a readable code is still an error.
    Command("garbled");
    EXPECT_EQ(Orlix_BladLacza, -99);
    Command("next");
    EXPECT_EQ(Orlix_BladLacza, 0);
    EXPECT_EQ(Orlix_ComRdByte(), 0x00);
    EXPECT_EQ(ReadAnswer(), "ok");
}

TEST_F(RelayLinkTest, NoAnswerIsATimeOutAndALateAnswerServesTheNextExchange) {
    Open();
    double start = Timer();
    Command("0571AA0305");
    EXPECT_EQ(Orlix_BladLacza, -99);
    // The link waits at least 2 s for the relay before giving up with -99.
    EXPECT_GE(Timer() - start, 2.0);
    EXPECT_EQ(ReadAnswer(), ""); // reads return nothing after the error

    // This answer belongs to the earlier command but is sent late. The link passes it on as the
    // answer to the next command, 0571BB0305.
    relay_.Send(relayData("7105AA00"));
    Command("0571BB0305");
    EXPECT_EQ(Orlix_BladLacza, 0);
    EXPECT_EQ(Orlix_ComRdByte(), 0x00);
    EXPECT_EQ(ReadAnswer(), "7105AA00"); // the tag check of the frame rejects it
    EXPECT_TRUE(relay_.WaitMessages(2));
    EXPECT_EQ(relay_.Messages()[1], "b000A0571BB0305");
}

TEST_F(RelayLinkTest, MessageIsCutAt1023Bytes) {
    relay_.SetScript([](const std::string&) { return std::optional<std::string>(relayData("x")); });
    Open();
    Orlix_FlushOutQ();
    std::string payload(1019, 'P');
    // With no preamble written, ComWrt keeps 1018 bytes: 5 header bytes plus 1018 reaches the
    // 1023-byte limit. Further bytes are dropped with result 0.
    EXPECT_EQ(Orlix_ComWrt(payload.data(), 1019), 1018);
    EXPECT_EQ(Orlix_ComWrt("Q", 1), 0);
    EXPECT_EQ(Orlix_ComWrtByte('Q'), 0);
    Orlix_ComWrtByte(0x01);
    EXPECT_EQ(Orlix_BladLacza, 0);
    ASSERT_EQ(relay_.Messages().size(), 1u);
    // 03FA is 1018, the payload length that was kept.
    EXPECT_EQ(relay_.Messages()[0], "b03FA" + std::string(1018, 'P'));
}

TEST_F(RelayLinkTest, ZeroAndOneAreControlBytesOnlyThroughComWrtByte) {
    relay_.SetScript([](const std::string&) { return std::optional<std::string>(relayData("")); });
    Open();
    Orlix_FlushOutQ();
    // 'A' starts a message. The low byte 00 of 0x100 discards it and starts again, so 'A' is not
    // in what is sent.
    EXPECT_EQ(Orlix_ComWrtByte('A'), 1);
    EXPECT_EQ(Orlix_ComWrtByte(0x100), 1); // low byte 00: the message starts again
    // Through ComWrt, 00 and 01 are ordinary payload, giving x, 00, 01, y with length 0004.
    EXPECT_EQ(Orlix_ComWrt("x\x00\x01y", 4), 4);
    Orlix_ComWrtByte(0x01);
    ASSERT_EQ(relay_.Messages().size(), 1u);
    EXPECT_EQ(relay_.Messages()[0], std::string("b0004x\x00\x01y", 9));
    // An empty answer reads as 00 01.
    EXPECT_EQ(Orlix_ComRdByte(), 0x00);
    EXPECT_EQ(Orlix_ComRdByte(), 0x01);
}

TEST_F(RelayLinkTest, LongReplyIsCutTo1024AndTheNextReplyStillFits) {
    relay_.SetScript([](const std::string& p) -> std::optional<std::string> {
        // A reply announcing 0x500 (1280) bytes. The link keeps the first 1024, all 'L', and drops
        // the 256 'M'.
        if (p == "long") return "b0500" + std::string(1024, 'L') + std::string(256, 'M');
        return relayData("OK");
    });
    Open();
    Command("long");
    EXPECT_EQ(Orlix_BladLacza, 0);
    EXPECT_EQ(Orlix_ComRdByte(), 0x00);
    EXPECT_EQ(ReadAnswer(), std::string(1024, 'L'));
    // The end byte lies at 1025, past the last position a byte read may reach.
    EXPECT_EQ(Orlix_ComRdByte(), 0x01);
    EXPECT_EQ(Orlix_BladLacza, -99);

    // The next reply is read whole, so none of the dropped 'M' bytes were left behind to be read
    // as part of it.
    Command("again");
    EXPECT_EQ(Orlix_BladLacza, 0);
    EXPECT_EQ(Orlix_ComRdByte(), 0x00);
    EXPECT_EQ(ReadAnswer(), "OK");
}

TEST_F(RelayLinkTest, ReadTermStopsAtTheTerminator) {
    relay_.SetScript(
        [](const std::string&) { return std::optional<std::string>(relayData("ab;cd")); });
    Open();
    Command("t");
    char buf[8] = {};
    // The answer as read starts with 00, so a 00 terminator ends the read at once with 0 and
    // consumes that byte.
    EXPECT_EQ(Orlix_ComRdTerm(buf, 8, 0x00), 0); // the leading 00 is a terminator here
    EXPECT_EQ(Orlix_ComRdTerm(buf, 8, ';'), 2);
    EXPECT_EQ(std::string(buf, 2), "ab");
    // The ';' was consumed by the previous read, so the next byte is 'c'.
    EXPECT_EQ(Orlix_ComRdByte(), 'c');
}

TEST_F(RelayLinkTest, UnconnectedLinkSendsNothing) {
    Open();
    Orlix_ZamZlacze();
    EXPECT_TRUE(relay_.WaitClientClosed());
    // After closing, a command sets -99, an explicit send returns -1, and the relay receives
    // nothing.
    Command("0571140305");
    EXPECT_EQ(Orlix_BladLacza, -99);
    EXPECT_EQ(Orlix_TCP_Client_WyslijDane(), -1);
    EXPECT_TRUE(relay_.Messages().empty());
}

TEST_F(RelayLinkTest, RelayThatHangsUpGivesTimeOuts) {
    relay_.SetScript([](const std::string&) { return std::optional<std::string>(relayData("x")); });
    Open();
    // The relay shuts its end down, so the next command gets no answer and times out with -99.
    relay_.CloseClient();
    Command("after");
    EXPECT_EQ(Orlix_BladLacza, -99);
}

TEST_F(RelayLinkTest, FailedConnectShowsTheMessageAndFails) {
    {
        // The relay is destroyed at the end of this block, so nothing listens on its port any more
        // when the link tries to connect.
        RelayPeer gone;
        NrPortuTCP = static_cast<int>(gone.port());
    }
    EXPECT_EQ(Orlix_IniZlacze(0), -1);
    ASSERT_EQ(g_popupTitles.size(), 1u);
    EXPECT_EQ(g_popupTitles[0], "Wystapił błąd.");
    EXPECT_EQ(g_popupTexts[0], "Brak połączenia ze serverem Orlix.");
    Command("x");
    EXPECT_EQ(Orlix_BladLacza, -99);
}

// ---- the program's wait function ---------------------------------------------------------

// The 2 s wait for the relay's answer stays as it was, and the program gets its turn every
// 20 ms of it; an answer that comes meanwhile still ends the wait.
TEST_F(RelayLinkTest, TheWaitFunctionRunsEvery20MsOfTheRelayWait) {
    Open();
    WaitCalls calls;
    double start = Timer();
    Command("0571AA0305"); // the relay never answers
    double end = Timer();
    EXPECT_EQ(Orlix_BladLacza, -99);
    EXPECT_GE(end - start, 2.0);
    EXPECT_LT(calls.LongestGap(start, end), 0.05);

    int answered = 0;
    WaitCalls answering([&] {
        // The tenth call, about 200 ms in at 20 ms per call, sends the answer, so the wait ends
        // well under 1 s.
        if (++answered == 10) relay_.Send(relayData("7105BB00"));
    });
    start = Timer();
    Command("0571BB0305");
    EXPECT_LT(Timer() - start, 1.0);
    EXPECT_EQ(Orlix_BladLacza, 0);
    EXPECT_EQ(Orlix_ComRdByte(), 0x00);
    EXPECT_EQ(ReadAnswer(), "7105BB00");
}

// The program may quit while the link waits: the wait ends at once, without an answer.
TEST_F(RelayLinkTest, ClosingTheLinkInTheWaitFunctionEndsTheWait) {
    Open();
    // Closing from the first call ends the wait with -99 and closes the socket, which the relay
    // then sees.
    WaitCalls calls([] { Orlix_ZamZlacze(); });
    double start = Timer();
    Command("0571AA0305");
    EXPECT_LT(Timer() - start, 1.0);
    EXPECT_EQ(Orlix_BladLacza, -99);
    EXPECT_EQ(calls.count(), 1u);
    EXPECT_TRUE(relay_.WaitClientClosed());
}

// A renewal whose relay does not accept (its queue of connections is full) waits its
// 1 s for it, with the program's turn every 20 ms.
TEST_F(RelayLinkTest, ARenewalsConnectRunsTheWaitFunction) {
    int port = 0;
    int listener = ListenOnLoopback(0, &port);
    ASSERT_GE(listener, 0);
    NrPortuTCP = port;
    Open(); // queued by the relay
    // The link's connection is accepted and closed at once, so the next command finds the relay
    // gone.
    close(accept(listener, nullptr, nullptr));
    int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    // The filler takes the listener's only place in its queue of connections, so the renewal's
    // connect is never accepted.
    ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    Command("x"); // finds the relay gone
    ASSERT_TRUE(Orlix_LaczeUtracone());

    WaitCalls calls;
    double start = Timer();
    EXPECT_EQ(Orlix_OdnowLacze(), -1);
    double end = Timer();
    // Allows 10 ms under the renewal limit for timer rounding.
    EXPECT_GE(end - start, static_cast<double>(ORLIX_RENEW_CONNECT_MS) / 1000.0 - 0.01);
    EXPECT_LT(calls.LongestGap(start, end), 0.05);
    // A failed renewal shows no popup, unlike the failed first connect.
    EXPECT_TRUE(g_popupTitles.empty());
    close(filler);
    close(listener);
}

} // namespace
