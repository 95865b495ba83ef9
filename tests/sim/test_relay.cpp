// orlix-sim as an Orlix TCP relay server on 127.0.0.1, spoken to with hand-built messages.

#include "support/sim_process.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The address every request gives as its source; each reply must come back addressed to it.
constexpr int kPc = 0x71;
// Seconds each readMessage waits for a message before giving up.
constexpr double kWait = 5.0;

// The reply to one command; status -1 when no well-formed "b" message came.
ReplyText ask(RelayClient& relay, int dest, int tag, int code, const std::string& fields = "") {
    ReplyText reply;
    std::string message;
    if (!relay.send(relayData(commandText(dest, kPc, tag, code, fields))) ||
        !relay.readMessage(&message, kWait) || message[0] != 'b')
        return reply;
    // A relay message is "b", four hex digits of payload length, then the payload; for example
    // "b0004" followed by four characters is nine long.
    int length = std::stoi(message.substr(1, 4), nullptr, 16);
    // The reply is split only when the declared length matches the received size exactly;
    // otherwise it keeps its default fields and status -1.
    if (static_cast<std::size_t>(length) + 5 == message.size())
        splitReply(message.substr(5), &reply);
    return reply;
}

TEST(SimRelay, AnswersTheCommandsOfEveryInstrument) {
    // Port 0 lets the sim choose a port, read back through tcpPort(); "7:300" adds an instrument
    // at address 7, whose 0x03 reply is "012C", that is 0x012C = 300.
    SimProcess sim({"--tcp", "0", "--report-interval", "0", "--instrument", "7:300"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    ASSERT_GT(sim.tcpPort(), 0);
    RelayClient relay(sim.tcpPort());
    ASSERT_TRUE(relay.ok());
    // In order: writes are read back by the rows after them.
    struct Case {
        int dest, code;
        std::string fields;
        int status;
        std::string reply;
    } cases[] = {
        {40, 0x03, "", 0, "01D8"},
        {40, 0x05, "40490FDB", 0, ""}, // pi
        {40, 0x04, "", 0, "40490FDB"},
        {40, 0x07, "ABCDEFGH", 0, ""},
        {40, 0x06, "", 0, "ABCDEFGH"},
        {40, 0x0A, "24-01-02 03:04:05", 0, ""},
        {40, 0x09, "", 0, "24-01-02 03:04:05"},
        {40, 0x85, "410123456789ABCDEF", 0, ""},
        {40, 0x84, "41", 0, "0123456789ABCDEF"},
        {40, 0x84, "42", 0, "0000000000000000"},
        {40, 0x84, "43", 0x01, ""},     // only A and B
        {40, 0x85, "42FFFF", 0x01, ""}, // value too short
        {40, 0x08, "", 0x02, ""},       // a code no instrument knows
        {7, 0x03, "", 0, "012C"},
        {7, 0x81, "", 0x02, ""},   // coordinator commands are the coordinator's
        {7, 0x02, "28", 0x01, ""}, // address 40 is taken
        {7, 0x02, "09", 0, ""},    // moves to 9, answering from 7
        {9, 0x03, "", 0, "012C"},
    };
    // The tag grows by one per row, so a reply whose tag matches can only be the answer to that
    // row's request.
    int tag = 0;
    for (const auto& c : cases) {
        // Rows run in table order, so a write such as 0x05 is seen by the read (0x04) in the row
        // after it.
        ReplyText r = ask(relay, c.dest, ++tag, c.code, c.fields);
        SCOPED_TRACE("dest " + std::to_string(c.dest) + " code " + std::to_string(c.code));
        // Every reply goes back to kPc and comes from the address that was asked, including
        // address 9 after the move.
        EXPECT_EQ(r.dest, kPc);
        EXPECT_EQ(r.src, c.dest);
        EXPECT_EQ(r.tag, tag);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.fields, c.reply);
        EXPECT_TRUE(r.checksumOk);
    }
    // 0x01 goes to address 0: the first instrument answers from 0 with its own address.
    ReplyText who = ask(relay, 0, 0x77, 0x01);
    EXPECT_EQ(who.src, 0);
    EXPECT_EQ(who.fields, "28");
}

TEST(SimRelay, RefusesMessagesThatAreNotRequestsAndCarriesOn) {
    SimProcess sim({"--tcp", "0", "--report-interval", "0"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"not a b message", "x"},
        {"length not hex", "bzz01"},
        {"payload above 1018 bytes", "b0400" + std::string(0x400, '3')},
    };
    // A fresh connection per case keeps one refused message from affecting the next case.
    for (const auto& c : cases) {
        RelayClient relay(sim.tcpPort());
        ASSERT_TRUE(relay.ok());
        ASSERT_TRUE(relay.send(c.bytes));
        std::string message;
        ASSERT_TRUE(relay.readMessage(&message, kWait)) << c.what;
        // Each of the three malformed inputs draws the same "c" message in place of a reply.
        EXPECT_EQ(message, "c00040001") << c.what;
        // The connection still serves requests afterwards.
        EXPECT_EQ(ask(relay, 40, 5, 0x03).fields, "01D8") << c.what;
    }
}

TEST(SimRelay, SilentFramesGetNoMessage) {
    SimProcess sim({"--tcp", "0", "--report-interval", "0"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    RelayClient relay(sim.tcpPort());
    std::string badSum = commandText(40, kPc, 1, 0x03);
    // Flipping the last character spoils the checksum, so that frame must go unanswered.
    badSum.back() = badSum.back() == '0' ? '1' : '0';
    // Both silent frames go in one send: the bad checksum and a request to address 41.
    ASSERT_TRUE(relay.send(relayData(badSum) + relayData(commandText(41, kPc, 2, 0x03))));
    ReplyText r = ask(relay, 40, 3, 0x03);
    // Tag 3 arriving first shows that neither earlier frame produced any message.
    EXPECT_EQ(r.tag, 3); // the first message that came back
}

TEST(SimRelay, ServesSeveralClientsAndThePtyAtOnce) {
    TempDir dir;
    SimProcess sim({"--tcp", "0", "--pty", dir.file("com2"), "--report-interval", "0"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    RelayClient a(sim.tcpPort()), b(sim.tcpPort());
    ASSERT_TRUE(a.ok() && b.ok());
    ASSERT_TRUE(a.send(relayData(commandText(40, kPc, 0xA0, 0x03))));
    ASSERT_TRUE(b.send(relayData(commandText(40, kPc, 0xB0, 0x06))));
    std::string ma, mb;
    // Reading b before a shows each connection gets its own reply, whatever order the clients are
    // read in.
    ASSERT_TRUE(b.readMessage(&mb, kWait));
    ASSERT_TRUE(a.readMessage(&ma, kWait));
    ReplyText ra, rb;
    ASSERT_TRUE(splitReply(ma.substr(5), &ra));
    ASSERT_TRUE(splitReply(mb.substr(5), &rb));
    EXPECT_EQ(ra.tag, 0xA0);
    EXPECT_EQ(ra.fields, "01D8");
    EXPECT_EQ(rb.tag, 0xB0);
    EXPECT_EQ(rb.fields, "KTR21801");

    SerialLine line(sim.ptyPath());
    // The pty uses line framing (lineCommand, splitLineReply) rather than relay messages, and is
    // served while the TCP clients are still connected.
    ASSERT_TRUE(line.write(lineCommand(commandText(40, kPc, 0xC0, 0x0B))));
    std::string bytes;
    ReplyText rc;
    ASSERT_TRUE(line.readFrame(&bytes, kWait));
    ASSERT_TRUE(splitLineReply(bytes, &rc));
    EXPECT_EQ(rc.fields, "0101");
}

} // namespace
