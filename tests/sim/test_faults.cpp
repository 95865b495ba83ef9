// orlix-sim's fault options, its command log, repeatable runs and its command line.

#include "support/sim_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// The sender address of every command, as in the codec's identify example.
constexpr int kPc = 0x71;
// Seconds to wait for a relay message or for log lines before giving up.
constexpr double kWait = 5.0;

double now() {
    return monotonicSeconds();
}

// The next reply message of the relay, split; status -1 when none came.
ReplyText nextReply(RelayClient& relay) {
    // A default ReplyText is returned when nothing arrives within kWait or the message does not
    // begin with 'b'. Otherwise everything after the first five characters is split into the
    // reply's parts.
    ReplyText r;
    std::string message;
    if (relay.readMessage(&message, kWait) && message[0] == 'b') splitReply(message.substr(5), &r);
    return r;
}

// Asks instrument 40. A failed send returns the same default as a missing reply, so callers cannot
// tell the two apart.
ReplyText ask(RelayClient& relay, int tag, int code, const std::string& fields = "") {
    if (!relay.send(relayData(commandText(40, kPc, tag, code, fields)))) return {};
    return nextReply(relay);
}

// Waits until the simulator's log has at least the given number of lines and parses each one as
// JSON. On a timeout the vector is empty, and the callers' size assertions fail.
std::vector<nlohmann::json> logOf(const SimProcess& sim, std::size_t lines) {
    std::vector<nlohmann::json> out;
    if (!sim.waitForLogLines(lines, kWait)) return out;
    for (const auto& line : sim.logLines())
        out.push_back(nlohmann::json::parse(line));
    return out;
}

// The members are built in declaration order: dir exists before args() names the log inside it,
// and sim is running before port() asks it for the port the relay connects to.
struct RelaySim {
    explicit RelaySim(std::vector<std::string> extra)
        : sim(args(std::move(extra))), relay(port()) {}
    std::vector<std::string> args(std::vector<std::string> extra) {
        // --tcp 0 lets the simulator choose the port, which tcpPort() then reports. A report
        // interval of 0 is passed so no reports come between the replies.
        extra.insert(extra.end(),
                     {"--tcp", "0", "--report-interval", "0", "--log", dir.file("log")});
        return extra;
    }
    // 0 when the simulator failed to start; the tests then stop at sim.ok().
    int port() const { return sim.ok() ? sim.tcpPort() : 0; }

    TempDir dir;
    SimProcess sim;
    RelayClient relay;
};

TEST(SimFaults, DropEveryNthCommandAfterItActed) {
    RelaySim s({"--drop-every", "3", "--fifo", "2"});
    ASSERT_TRUE(s.sim.ok()) << s.sim.error();
    // Sent in one go; the replies that come back show which commands got none.
    std::string all;
    // With every third command dropped, tags 3 and 6 get no reply. Tag 3 is the 0x82 whose record
    // the final 0x81 shows was still handed out.
    int codes[] = {0x03, 0x03, 0x82, 0x03, 0x03, 0x03, 0x81};
    for (int tag = 1; tag <= 7; ++tag)
        all += relayData(commandText(40, kPc, tag, codes[tag - 1]));
    ASSERT_TRUE(s.relay.send(all));
    std::vector<int> tags;
    for (int i = 0; i < 5; ++i)
        tags.push_back(nextReply(s.relay).tag);
    EXPECT_EQ(tags, (std::vector<int>{1, 2, 4, 5, 7}));
    // Every received command has a log line, dropped or not, so there are seven; indices 2 and 5
    // are tags 3 and 6.
    auto log = logOf(s.sim, 7);
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log[2]["fault"], "drop");
    EXPECT_TRUE(log[2]["reply"].is_null());
    EXPECT_EQ(log[5]["fault"], "drop");
    EXPECT_TRUE(log[0]["fault"].is_null());
    // The dropped 0x82 still handed its record out.
    EXPECT_EQ(ask(s.relay, 8, 0x81).fields, "0001");
}

// A named failure: the requests are sent in one go, and the replies that come back show
// which of them went unanswered. An unanswered request does not act.
struct FailCase {
    const char* name;
    std::vector<std::string> options;
    std::vector<int> codes;       // sent with tags 1, 2, ...
    // Compared with the tags in the order their replies arrive.
    std::vector<int> repliedTags; // the others go unanswered
    std::string lastFields;       // of the last reply
};
void PrintTo(const FailCase& c, std::ostream* os) {
    *os << c.name;
}

class SimNamedFailure : public ::testing::TestWithParam<FailCase> {};

// A log line's fault is null for a replied tag and "unanswered" for any other.
TEST_P(SimNamedFailure, AnswersOnlyTheAttemptsItNames) {
    const FailCase& c = GetParam();
    RelaySim s(c.options);
    ASSERT_TRUE(s.sim.ok()) << s.sim.error();
    std::string all;
    for (size_t i = 0; i < c.codes.size(); ++i)
        all += relayData(commandText(40, kPc, static_cast<int>(i + 1), c.codes[i]));
    ASSERT_TRUE(s.relay.send(all));
    std::vector<int> tags;
    ReplyText last;
    for (size_t i = 0; i < c.repliedTags.size(); ++i) {
        last = nextReply(s.relay);
        tags.push_back(last.tag);
    }
    EXPECT_EQ(tags, c.repliedTags);
    EXPECT_EQ(last.fields, c.lastFields);
    auto log = logOf(s.sim, c.codes.size());
    ASSERT_EQ(log.size(), c.codes.size());
    for (size_t i = 0; i < log.size(); ++i) {
        const int tag = static_cast<int>(i + 1);
        const bool replied =
            std::find(c.repliedTags.begin(), c.repliedTags.end(), tag) != c.repliedTags.end();
        const nlohmann::json fault = replied ? nlohmann::json() : nlohmann::json("unanswered");
        EXPECT_EQ(log[i]["fault"], fault) << "tag " << tag;
    }
}

// For FirstUnansweredRetryAnswered, tags 1 and 4 are first attempts of 0x82 and get no reply,
// while 2 and 5 are answered. In NeverAnsweredButOneCode, the 0x81 at tag 5 follows a 0x0B, so it
// counts as a first attempt again and is not answered.
INSTANTIATE_TEST_SUITE_P(
    Modes, SimNamedFailure,
    ::testing::Values(
        // Both records arrive, each at its retry; identify is not affected.
        FailCase{"FirstUnansweredRetryAnswered",
                 {"--fail", "first-unanswered:0x82", "--fifo", "2"},
                 {0x82, 0x82, 0x03, 0x82, 0x82, 0x81},
                 {2, 3, 5, 6},
                 "0000"},
        FailCase{"FifthAttemptAnswered",
                 {"--fail", "fifth-answered:3"},
                 {0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x81},
                 {5, 10, 11},
                 "0000"},
        // Without a code the mode covers every code that has none of its own.
        FailCase{"NeverAnsweredButOneCode",
                 {"--fail", "never-answered", "--fail", "first-unanswered:0x81"},
                 {0x03, 0x81, 0x81, 0x0B, 0x81},
                 {3},
                 "0000"}),
    [](const ::testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

// Replies 2 and 4 carry a bad checksum but keep their tag and fields. 01D8 is what identify
// returns when no --type-code is given.
TEST(SimFaults, CorruptEveryNthReplyChecksum) {
    RelaySim s({"--corrupt-every", "2"});
    ASSERT_TRUE(s.sim.ok()) << s.sim.error();
    for (int tag = 1; tag <= 4; ++tag) {
        ReplyText r = ask(s.relay, tag, 0x03);
        EXPECT_EQ(r.tag, tag);
        EXPECT_EQ(r.fields, "01D8");
        EXPECT_EQ(r.checksumOk, tag % 2 == 1) << "reply " << tag;
    }
    auto log = logOf(s.sim, 4);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1]["fault"], "corrupt");
    EXPECT_TRUE(log[2]["fault"].is_null());
}

TEST(SimFaults, StatusForOneCodeRefusesItWithoutActing) {
    // 0x85 is refused with status 9, and the later 0x84 read still returns zeros, which shows the
    // refused write never acted. Identify returns the given type code.
    RelaySim s({"--status-for", "0x85:9", "--type-code", "0x01E0"});
    ASSERT_TRUE(s.sim.ok()) << s.sim.error();
    ReplyText refused = ask(s.relay, 1, 0x85, "41FFFFFFFFFFFFFFFF");
    EXPECT_EQ(refused.status, 9);
    EXPECT_TRUE(refused.fields.empty());
    EXPECT_TRUE(refused.checksumOk);
    EXPECT_EQ(ask(s.relay, 2, 0x84, "41").fields, "0000000000000000");
    EXPECT_EQ(ask(s.relay, 3, 0x03).fields, "01E0");
    auto log = logOf(s.sim, 3);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0]["fault"], "status");
    EXPECT_TRUE(log[1]["fault"].is_null());
}

TEST(SimFaults, DelayHoldsEachReplyBack) {
    RelaySim s({"--delay-ms", "300"});
    ASSERT_TRUE(s.sim.ok()) << s.sim.error();
    double start = now();
    ReplyText r = ask(s.relay, 1, 0x03);
    EXPECT_EQ(r.fields, "01D8");
    // The whole round trip must take at least the 300 ms the option adds.
    EXPECT_GE(now() - start, 0.3);
}

TEST(SimLog, OneLinePerReceivedCommand) {
    TempDir dir;
    SimProcess sim({"--pty", dir.file("com1"), "--tcp", "0", "--report-interval", "0", "--log",
                    dir.file("sim.log")});
    ASSERT_TRUE(sim.ok()) << sim.error();
    EXPECT_EQ(sim.logPath(), dir.file("sim.log"));
    SerialLine line(sim.ptyPath());
    std::string bytes;
    // Waiting for this reply before the TCP command is sent fixes the order of the two log lines.
    ASSERT_TRUE(line.write(lineCommand(commandText(40, kPc, 0x21, 0x83, "12341"))));
    ASSERT_TRUE(line.readFrame(&bytes, kWait));
    RelayClient relay(sim.tcpPort());
    ASSERT_TRUE(relay.send(relayData(commandText(41, kPc, 0x22, 0x03)))); // nobody at 41

    auto log = logOf(sim, 2);
    ASSERT_EQ(log.size(), 2u);
    const auto& first = log[0];
    EXPECT_TRUE(first["time"].is_number_float());
    EXPECT_EQ(first["transport"], "pty");
    EXPECT_EQ(first["dest"], 40);
    EXPECT_EQ(first["src"], kPc);
    EXPECT_EQ(first["tag"], 0x21);
    EXPECT_EQ(first["code"], 0x83);
    EXPECT_EQ(first["fields"], "12341");
    // The logged reply is the frame without its first and last byte, which frame the text on the
    // line.
    EXPECT_EQ(first["reply"], bytes.substr(1, bytes.size() - 2)); // unknown module: status 07
    EXPECT_TRUE(first["fault"].is_null());
    EXPECT_EQ(log[1]["transport"], "tcp");
    EXPECT_EQ(log[1]["dest"], 41);
    // No instrument sits at 41, so that command is logged with a null reply.
    EXPECT_TRUE(log[1]["reply"].is_null());
    EXPECT_LE(first["time"].get<double>(), log[1]["time"].get<double>());
}

// Starts a simulator with three modules and a FIFO of six, then collects the fields of six record
// requests. The result is empty if the simulator does not start.
std::vector<std::string> records(const std::vector<std::string>& options) {
    std::vector<std::string> args = {"--tcp",  "0", "--report-interval", "0", "--modules", "3",
                                     "--fifo", "6"};
    args.insert(args.end(), options.begin(), options.end());
    SimProcess sim(args);
    std::vector<std::string> out;
    if (!sim.ok()) return out;
    RelayClient relay(sim.tcpPort());
    for (int i = 0; i < 6; ++i)
        out.push_back(ask(relay, i, 0x82).fields);
    return out;
}

TEST(SimDeterministic, SameSeedSameRecords) {
    auto a = records({"--deterministic", "--seed", "7"});
    auto b = records({"--deterministic", "--seed", "7"});
    ASSERT_EQ(a.size(), 6u);
    EXPECT_EQ(a[0].size(), 188u);
    EXPECT_EQ(a, b);
    auto other = records({"--deterministic", "--seed", "8"});
    ASSERT_EQ(other.size(), 6u);
    // A different seed must change characters 4 to 19 of the first record.
    EXPECT_NE(a[0].substr(4, 16), other[0].substr(4, 16));
    // Without --deterministic the modules are still the same ones; their values move freely.
    auto free = records({"--seed", "7"});
    ASSERT_EQ(free.size(), 6u);
    // Without --deterministic, characters 4 to 23 still match those of the deterministic run with
    // the same seed.
    EXPECT_EQ(free[0].substr(4, 20), a[0].substr(4, 20));
}

TEST(SimCommandLine, HelpNamesEveryOption) {
    Ran run = RunProgram("orlix-sim", {"--help"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string& text = run.out;
    for (const char* option :
         {"--pty", "--echo", "--tcp", "--modules", "--report-interval", "--fifo", "--instrument",
          "--drop-every", "--corrupt-every", "--delay-ms", "--status-for", "--type-code", "--log",
          "--deterministic", "--seed", "--fail", "first-unanswered", "fifth-answered",
          "never-answered"})
        EXPECT_NE(text.find(option), std::string::npos) << option;
}

// Each set must stop the simulator before it serves, with exit status 2. In the last set, 130 is
// 0x82 in decimal, so two modes claim the same code.
TEST(SimCommandLine, RefusesBadOptionsWithoutServing) {
    const std::vector<std::vector<std::string>> bad = {
        {},                                     // neither --pty nor --tcp
        {"--tcp", "0", "--instrument", "40:5"}, // the coordinator's address
        {"--tcp", "0", "--instrument", "7:1", "--instrument", "7:2"},
        {"--tcp", "0", "--instrument", "7"},
        {"--tcp", "0", "--status-for", "0x86:0"}, // status 0 is no fault
        {"--tcp", "0", "--type-code", "0x10000"},
        {"--tcp", "0", "--modules", "251"},
        {"--tcp", "0", "--fifo", "65536"},
        {"--tcp", "0", "--fail", "sometimes:0x82"},
        {"--tcp", "0", "--fail", "first-unanswered:0x100"},
        {"--tcp", "0", "--fail", "first-unanswered:"},
        {"--tcp", "0", "--fail", "first-unanswered:0x82", "--fail", "never-answered:130"},
    };
    for (const auto& args : bad) {
        SimProcess sim(args);
        EXPECT_FALSE(sim.ok()) << (args.empty() ? "" : args.back());
        EXPECT_EQ(sim.stop(), 2) << (args.empty() ? "" : args.back());
    }
}

} // namespace
