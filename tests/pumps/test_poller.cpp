// The polling sequence against a scripted coordinator on an in-process line: which commands go
// out, in what order, how often, and what reaches the record hook.
#include "pumps/poller.h"

#include "coordinator/ktr218.h"
#include "coordinator/record.h"
#include "support/frames.h"
#include "support/scripted_line.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

// One answer of the coordinator: silence, a status, or the reply fields.
struct Answer {
    bool silent = false;
    std::string status = "00";
    std::string fields;
};
// An answer that produces no reply at all, which the poller sees as a lost reply.
const Answer kSilent{true, "", ""};
Answer Status(int status) {
    return Answer{false, Hex2(status), ""};
}

// Encodes a record that has only its identity set, into a buffer of the record length plus its
// terminator.
std::string RecordOf(uint64_t identity) {
    KTR218Record r{};
    r.identity = identity;
    char text[KTR218_RECORD_LEN + 1];
    KTR218_EncodeRecord(&r, text);
    return text;
}
Answer Rec(uint64_t identity) {
    return Answer{false, "00", RecordOf(identity)};
}

// Answers each command code from its plan, in order; once a plan is used up: the type code,
// the record count, and records of identity 0x100, 0x101, ... in turn.
class Coordinator {
  public:
    // Every text the poller sends on line_ is answered by reply, through the callback that holds
    // this pointer.
    Coordinator(int typeCode, int count) : typeCode_(typeCode), count_(count) {
        line_.answer([this](const std::string& text) { return reply(text); });
    }
    void plan(int code, std::vector<Answer> answers) {
        // A new plan replaces any earlier plan for the same code.
        plans_[code].assign(answers.begin(), answers.end());
    }
    // The codes of the commands sent, "03 81 82".
    std::string sent() const {
        // Characters 6 and 7 of each sent text are taken as its command code, as in reply.
        std::string codes;
        for (const std::string& text : line_.texts)
            codes += (codes.empty() ? "" : " ") + text.substr(6, 2);
        return codes;
    }

  private:
    std::string reply(const std::string& text) {
        // The two characters are read as hexadecimal: "81" becomes 0x81, the key of the plan.
        int code = std::stoi(text.substr(6, 2), nullptr, 16);
        std::deque<Answer>& plan = plans_[code];
        // Planned answers are used up first; only an empty plan falls back to the standard answer.
        Answer a = plan.empty() ? standard(code) : plan.front();
        if (!plan.empty()) plan.pop_front();
        // A silent answer returns an empty text, so nothing reaches the poller.
        return a.silent ? "" : Reply(text, a.status, a.fields);
    }
    Answer standard(int code) {
        if (code == 0x03) return Answer{false, "00", Hex4(typeCode_)};
        if (code == 0x81) return Answer{false, "00", Hex4(count_)};
        // Only standard record answers advance next_: planned Rec(1) answers do not, so the first
        // unplanned record is always 0x100.
        if (code == 0x82) return Rec(0x100 + next_++);
        // Any other code gets status 00 with no fields.
        return Answer{};
    }

    ScriptedLine line_;
    int typeCode_, count_;
    uint64_t next_ = 0;
    std::map<int, std::deque<Answer>> plans_;
};

struct PollCase {
    const char* name;
    int typeCode;
    int count;
    std::map<int, std::vector<Answer>> plans;
    // The hook returns false on exactly this call; calls start at 1, so 0 never stops the poll.
    int stopOnCall; // the hook says stop on this call (0: never)
    std::string sent;
    PollEnd end;
    std::vector<uint64_t> records; // identities handed to the record hook
    int refused;
};

void PrintTo(const PollCase& c, std::ostream* os) {
    *os << c.name;
}

// A coordinator silent on all five identification attempts sends exactly this and nothing else.
const std::string k5Identify = "03 03 03 03 03";

// RefusedRecordLetsTheRestBeFetched sends seven 82s: one for record 1, five answered with status 4
// that count as one refused record, one for 0x100. SilentRecordEndsTheDrain sends six: record 1
// and five silent tries, after which the drain ends.
const PollCase kCases[] = {
    {"SilentCoordinatorCostsFiveIdentifications",
     0x01D8,
     1,
     {{0x03, {5, kSilent}}},
     0,
     k5Identify,
     PollEnd::NoCoordinator,
     {},
     0},
    {"FifthIdentificationAttemptStillCounts",
     0x01D8,
     1,
     {{0x03, {4, kSilent}}},
     0,
     k5Identify + " 81 82",
     PollEnd::Drained,
     {0x100},
     0},
    {"HardwareVersionFourIsAKtr218", 0x01DB, 0, {}, 0, "03 81", PollEnd::Drained, {}, 0},
    {"OtherTypeIsOnlyIdentified", 0x01E0, 3, {}, 0, "03", PollEnd::NotKtr218, {}, 0},
    {"UnreadableCountEndsThePoll",
     0x01D8,
     3,
     {{0x81, {5, kSilent}}},
     0,
     "03 81 81 81 81 81",
     PollEnd::NoCount,
     {},
     0},
    {"LostRepliesAreTriedAgain",
     0x01D8,
     2,
     {{0x82, {kSilent, kSilent}}},
     0,
     "03 81 82 82 82 82",
     PollEnd::Drained,
     {0x100, 0x101},
     0},
    {"RefusedRecordLetsTheRestBeFetched",
     0x01D8,
     3,
     {{0x82, {Rec(1), Status(4), Status(4), Status(4), Status(4), Status(4)}}},
     0,
     "03 81 82 82 82 82 82 82 82",
     PollEnd::Drained,
     {1, 0x100},
     1},
    {"SilentRecordEndsTheDrain",
     0x01D8,
     3,
     {{0x82, {Rec(1), kSilent, kSilent, kSilent, kSilent, kSilent}}},
     0,
     "03 81 82 82 82 82 82 82",
     PollEnd::SilentRecord,
     {1},
     0},
    // Calls: identify 1, count 2, records 3 and 4: the fourth record's fetch is handed over,
    // and nothing more is sent.
    {"HookEndsTheDrainAfterTheExchangeUnderWay",
     0x01D8,
     5,
     {},
     4,
     "03 81 82 82",
     PollEnd::Stopped,
     {0x100, 0x101},
     0},
    {"HookEndsThePollAfterIdentification", 0x01D8, 5, {}, 1, "03", PollEnd::Stopped, {}, 0},
};

class PollerTest : public ::testing::TestWithParam<PollCase> {};

TEST_P(PollerTest, SendsAndHandsOver) {
    const PollCase& c = GetParam();
    Coordinator coordinator(c.typeCode, c.count);
    for (const auto& [code, answers] : c.plans)
        coordinator.plan(code, answers);
    int calls = 0;
    std::vector<uint64_t> records;
    PollHooks hooks;
    // Counts every call; the stop cases rely on the hook being called after each exchange, so
    // stopping on call 1 still lets the first 03 go out.
    hooks.between = [&](int) { return ++calls != c.stopOnCall; };
    // A failed ASSERT here returns only from the hook, so the test goes on and fails on the record
    // comparison below.
    hooks.record = [&](const char* text) {
        KTR218Record r;
        ASSERT_EQ(KTR218_DecodeRecord(text, &r), 0);
        records.push_back(r.identity);
    };
    PollReport report;
    // The end is checked twice: as the return value and as the report.
    EXPECT_EQ(Pumps_Poll(40, hooks, &report), c.end);
    EXPECT_EQ(report.end, c.end);
    EXPECT_EQ(coordinator.sent(), c.sent);
    EXPECT_EQ(records, c.records);
    // fetched counts only records handed to the hook; refused ones are counted apart.
    EXPECT_EQ(report.fetched, static_cast<int>(c.records.size()));
    EXPECT_EQ(report.refused, c.refused);
}

INSTANTIATE_TEST_SUITE_P(Poll, PollerTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The hook learns how often the step under way has been tried: the window sets its retry
// counter from it.
TEST(Poller, HookSeesTheAttemptsOfEachStep) {
    // A count of 0 lets the poll end Drained right after the count, with no record fetches.
    Coordinator coordinator(0x01D8, 0);
    coordinator.plan(0x03, {kSilent, kSilent});
    std::vector<int> seen;
    PollHooks hooks;
    hooks.between = [&](int attempts) {
        seen.push_back(attempts);
        return true;
    };
    EXPECT_EQ(Pumps_Poll(40, hooks, nullptr), PollEnd::Drained);
    // Two silent identifications and one answered give attempts 1, 2, 3, then 1 for the count,
    // which begins a new step.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 1}));
}

struct CommandCase {
    const char* name;
    std::vector<Answer> answers;
    int result;
    int attempts;
};

void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

// A silent module ends with 3 after five attempts, the same number a status-3 answer gives after a
// single one; a status 7 comes back as 7.
const CommandCase kCommandCases[] = {
    {"SilentModuleCostsFiveAttempts", {5, kSilent}, 3, 5},
    {"AnsweredOnTheThirdAttempt", {kSilent, kSilent}, 0, 3},
    {"StatusThreeIsAnAnswer", {Status(3)}, 3, 1},
    {"StatusSevenIsAnAnswer", {Status(7)}, 7, 1},
};

class CommandRetryTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandRetryTest, OnlyAMissingReplyIsTriedAgain) {
    const CommandCase& c = GetParam();
    Coordinator coordinator(0x01D8, 0);
    coordinator.plan(0x83, c.answers);
    // Each attempt sends one set-power command with code 0x83, answered from the plan.
    EXPECT_EQ(Pumps_RetryCommand([] { return KTR218_SendSetPowerOnOff(40, 18, '1'); }), c.result);
    std::string expected;
    // The expected codes are one "83" per attempt, separated by blanks.
    for (int i = 0; i < c.attempts; ++i)
        expected += i ? " 83" : "83";
    EXPECT_EQ(coordinator.sent(), expected);
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandRetryTest, ::testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
