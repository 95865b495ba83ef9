// The station: sequences of records and clock steps, and what the device list (index, name,
// comment, key), the module model and the record log show after them.
#include "pumps/station.h"

#include "support/program.h"
#include "support/temp_prefix.h"
#include "vexa/associations.h"
#include "vexa/sysinfo.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <ctime>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

// Parameterised tests name the dialect (found by argument-dependent lookup, beside the enum).
static void PrintTo(RecordLogDialect d, std::ostream* os) {
    *os << RecordLog_DialectName(d);
}

namespace {

// 2026-12-16 14:03:55 UTC.
constexpr double kWall = 1797429835.0;

constexpr uint64_t kA = 0x34CD12AB00000001ull;  // serial text AB12CD34
constexpr uint64_t kA2 = 0x34CD12AB00000002ull; // the same serial text, another module
constexpr uint64_t kB = 0x7856341200000009ull;  // serial text 12345678, associated below

std::string Text(uint64_t identity, float flow = 10.0f, unsigned char status = 1) {
    KTR218Record r{identity, 0x1234, 50, status, {flow, flow, flow, flow}, 0, 10.0f, 1.5f, 2.5f};
    char text[KTR218_RECORD_LEN + 1];
    KTR218_EncodeRecord(&r, text);
    return text;
}

// One step of a sequence: a record of a module, or the clock moving on by `seconds`.
struct Step {
    uint64_t identity; // 0: a tick
    double seconds = 0;
};
Step Rec(uint64_t identity) {
    return {identity, 0};
}
Step Wait(double seconds) {
    return {0, seconds};
}

struct Module {
    std::string key, name, comment;
    long records;
    bool stale;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<Module> modules;  // in index order
    std::vector<std::string> log; // each line's entry, serial and name
};
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class StationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::snprintf(SerialAssociatesFilePath, sizeof SerialAssociatesFilePath, "%s",
                      dir.file("associates.txt").c_str());
        WriteFile(SerialAssociatesFilePath, "#12345678 \"Hall B\" \"Pump at the north door\"\n");
        ASSERT_EQ(Vexa_ReadSerialAssociatesFile(), 0);
        tzset();
        station.setLogDirectory(dir.path());
    }
    void TearDown() override {
        WriteFile(SerialAssociatesFilePath, "");
        Vexa_ReadSerialAssociatesFile();
    }
    void Run(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            if (s.identity == 0) {
                now += s.seconds;
                station.tick(now, kWall + now);
            } else {
                station.onRecord(Text(s.identity).c_str(), now, kWall + now);
            }
        }
        station.closeLog();
    }
    // Entry, serial and name of each line after the header.
    std::vector<std::string> LogLines() {
        std::istringstream in(ReadFile(dir.file("records-2026-12-16.csv")));
        std::string line;
        std::getline(in, line);
        EXPECT_EQ(line + "\n", RecordLog_Header());
        std::vector<std::string> out;
        while (std::getline(in, line)) {
            size_t first = line.find(',');
            size_t fourth = first;
            for (int i = 0; i < 3 && fourth != std::string::npos; ++i)
                fourth = line.find(',', fourth + 1);
            out.push_back(line.substr(first + 1, fourth - first - 1));
        }
        return out;
    }

    ScopedEnv zone{"TZ", "UTC0"};
    TempDir dir;
    Station station{PumpSettings{10.0, 5.0, 30.0}};
    double now = 100.0;
};

class StationSequence : public StationTest, public ::testing::WithParamInterface<Case> {};

TEST_P(StationSequence, ListsNamesJudgesAndLogsEachModuleOnce) {
    Run(GetParam().steps);
    const std::vector<Module>& want = GetParam().modules;
    ASSERT_EQ(station.count(), static_cast<int>(want.size()));
    for (int i = 0; i < station.count(); ++i) {
        SCOPED_TRACE(i);
        const StationModule& m = station.module(i);
        EXPECT_EQ(m.key, want[i].key);
        EXPECT_EQ(m.name, want[i].name);
        EXPECT_EQ(m.comment, want[i].comment);
        EXPECT_EQ(station.state(i).identity, m.identity);
        EXPECT_EQ(station.state(i).records, want[i].records);
        EXPECT_EQ(station.state(i).stale, want[i].stale);
        EXPECT_EQ(station.indexOf(m.identity), i);
        EXPECT_EQ(station.indexOfKey(m.key), i);
    }
    EXPECT_EQ(LogLines(), GetParam().log);
}

const char kAName[] = "\"=\"\"AB12CD34\"\"\",\"KTR218user SN.:AB12CD34\"";
const char kBName[] = "\"=\"\"12345678\"\"\",\"Pump at the north door\"";

std::string Line(const char* entry, const char* who) {
    return std::string("\"") + entry + "\"," + who;
}

const Case kCases[] = {
    {"NewModuleNamedBySerial",
     {Rec(kA), Rec(kA)},
     {{"AB12CD34", "KTR218user SN.:AB12CD34", "-", 2, false}},
     {Line("record", kAName), Line("record", kAName)}},
    {"AssociationGivesTheComments",
     {Rec(kB), Rec(kA)},
     {{"12345678", "Pump at the north door", "Hall B", 1, false},
      {"AB12CD34", "KTR218user SN.:AB12CD34", "-", 1, false}},
     {Line("record", kBName), Line("record", kAName)}},
    {"TwoModulesShareASerialText",
     {Rec(kA), Rec(kA2), Rec(kA)},
     {{"AB12CD34", "KTR218user SN.:AB12CD34", "-", 2, false},
      {"AB12CD34-34CD12AB00000002", "KTR218user SN.:AB12CD34", "-", 1, false}},
     {Line("record", kAName), Line("record", kAName), Line("record", kAName)}},
    {"SilentModuleTurnsStaleAndReportsAgain",
     {Rec(kA), Rec(kB), Wait(6), Rec(kB), Wait(6), Rec(kA), Wait(1)},
     {{"AB12CD34", "KTR218user SN.:AB12CD34", "-", 2, false},
      {"12345678", "Pump at the north door", "Hall B", 2, false}},
     {Line("record", kAName), Line("record", kBName), Line("record", kBName), Line("stale", kAName),
      Line("record", kAName), Line("reporting", kAName)}},
    {"StaleIsToldOnce",
     {Rec(kA), Wait(11), Wait(5), Wait(5)},
     {{"AB12CD34", "KTR218user SN.:AB12CD34", "-", 1, true}},
     {Line("record", kAName), Line("stale", kAName)}},
};

INSTANTIATE_TEST_SUITE_P(Sequences, StationSequence, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The 21st module is refused and nothing of it is kept; the twenty go on.
TEST_F(StationTest, TheTwentyFirstModuleIsRefused) {
    for (uint64_t i = 1; i <= 20; ++i)
        ASSERT_TRUE(station.onRecord(Text(i << 32).c_str(), now, kWall).added);
    const StationChange& c = station.onRecord(Text(21ull << 32).c_str(), now, kWall);
    EXPECT_TRUE(c.decoded);
    EXPECT_TRUE(c.refused);
    EXPECT_EQ(c.index, -1);
    EXPECT_EQ(c.identity, 21ull << 32);
    EXPECT_EQ(station.count(), 20);
    EXPECT_EQ(station.indexOf(21ull << 32), -1);
    const StationChange& again = station.onRecord(Text(5ull << 32).c_str(), now + 1, kWall);
    EXPECT_EQ(again.index, 4);
    EXPECT_FALSE(again.added);
    EXPECT_EQ(station.state(4).records, 2);
}

// A record whose text does not decode changes nothing and writes no line.
TEST_F(StationTest, ADamagedRecordIsDroppedWhole) {
    std::string text = Text(kA);
    text[21] = 'x'; // in the network address
    const StationChange& c = station.onRecord(text.c_str(), now, kWall);
    EXPECT_FALSE(c.decoded);
    EXPECT_EQ(c.index, -1);
    EXPECT_EQ(station.count(), 0);
    EXPECT_FALSE(station.onRecord(Text(kA).substr(0, 187).c_str(), now, kWall).decoded);
    station.closeLog();
    EXPECT_EQ(ReadFile(dir.file("records-2026-12-16.csv")), "");
}

// What a record changed comes back with it, in order; the flow alarm time is kept for the
// screens.
TEST_F(StationTest, ARecordReturnsItsChanges) {
    station.setSettings(PumpSettings{10.0, 5.0, 0.0});
    const StationChange& first = station.onRecord(Text(kA, 5.0f).c_str(), now, kWall);
    EXPECT_TRUE(first.added);
    EXPECT_TRUE(first.events.empty());
    const StationChange& off = station.onRecord(Text(kA, 5.0f).c_str(), now + 1, kWall + 1);
    ASSERT_EQ(off.events.size(), 1u);
    EXPECT_EQ(off.events[0].kind, PumpEventKind::AlarmRaised);
    EXPECT_EQ(station.module(0).alarmWall, kWall + 1);
    EXPECT_EQ(station.module(0).lastWall, kWall + 1);
    const StationChange& back = station.onRecord(Text(kA, 10.0f).c_str(), now + 2, kWall + 2);
    ASSERT_EQ(back.events.size(), 1u);
    EXPECT_EQ(back.events[0].kind, PumpEventKind::AlarmCleared);
}

// The time the program held the polling up (commands sent meanwhile) does not count
// towards stale.
TEST_F(StationTest, HeldPollingDoesNotMakeAModuleStale) {
    station.onRecord(Text(kA).c_str(), now, kWall);
    station.holdPolling(8);
    EXPECT_TRUE(station.tick(now + 15, kWall + 15).events.empty());
    EXPECT_FALSE(station.state(0).stale);
    ASSERT_EQ(station.tick(now + 18.5, kWall + 18.5).events.size(), 1u);
    EXPECT_TRUE(station.state(0).stale);
    // A record ends the hold: the next silence counts in full.
    station.onRecord(Text(kA).c_str(), now + 20, kWall + 20);
    station.holdPolling(3);
    station.onRecord(Text(kA).c_str(), now + 21, kWall + 21);
    EXPECT_EQ(station.tick(now + 31.5, kWall + 31.5).events.size(), 1u);
}

// Without a folder there is no log, and nothing fails.
TEST_F(StationTest, NoFolderNoLog) {
    station.setLogDirectory("");
    EXPECT_FALSE(station.logging());
    const StationChange& c = station.onRecord(Text(kA).c_str(), now, kWall);
    EXPECT_EQ(c.log, RecordLogNews::None);
    EXPECT_FALSE(station.logHealth().failing);
    EXPECT_EQ(ReadFile(dir.file("records-2026-12-16.csv")), "");
}

// ---- the log as a CSV reader takes it -----------------------------------------------------

// The day's file read by Python's csv module in the given dialect: a JSON array of rows.
nlohmann::json ReadWithPython(const std::string& file, RecordLogDialect dialect) {
    const char* script = "import csv, json, sys\n"
                         "with open(sys.argv[1], newline='') as f:\n"
                         "    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2]))))\n";
    Ran ran = RunProgram("/usr/bin/python3",
                         {"-c", script, file, dialect == RecordLogDialect::ExcelEu ? ";" : ","});
    EXPECT_EQ(ran.status, 0) << ran.err;
    return nlohmann::json::parse(ran.out, nullptr, false);
}

class StationCsv : public StationTest, public ::testing::WithParamInterface<RecordLogDialect> {};

// Serials that a spreadsheet would take for numbers stay recognisable text, the level is there
// as shown and as sent, and what happened around the records has its lines.
TEST_P(StationCsv, PythonsCsvReaderGetsTheFieldsBack) {
    const bool eu = GetParam() == RecordLogDialect::ExcelEu;
    station.setLogDialect(GetParam());
    station.logNote(RecordLogNote::ProgramStart, -1, "KTR218user 1.01", kWall);
    // serial texts 00012345 and 1234E567: a number with leading zeros, and one in E notation;
    // 10 s of 2.5 ml/s each
    for (double at : {now, now + 10})
        for (uint64_t identity : {0x4523010000000001ull, 0x67E5341200000001ull}) {
            KTR218Record r{identity, 0x1234, 200, 1, {2.5f, 2.5f, 2.5f, 2.5f}, 0, 2.5f, 1.5f, 2.5f};
            char text[KTR218_RECORD_LEN + 1];
            KTR218_EncodeRecord(&r, text);
            station.onRecord(text, at, kWall);
        }
    station.logCommand(0, Station_PowerText(false), "success", kWall);
    station.resetTotals(1, kWall);
    station.logNote(RecordLogNote::LinkLost, -1, "", kWall);
    station.logNote(RecordLogNote::LinkBack, -1, "", kWall);
    station.closeLog();

    nlohmann::json rows = ReadWithPython(dir.file("records-2026-12-16.csv"), GetParam());
    ASSERT_TRUE(rows.is_array()) << ReadFile(dir.file("records-2026-12-16.csv"));
    ASSERT_EQ(rows.size(), 10u);
    for (const auto& row : rows)
        EXPECT_EQ(row.size(), 15u) << row.dump();
    EXPECT_EQ(rows[0][13], "level_raw");
    EXPECT_EQ(rows[1][1], "program start");
    EXPECT_EQ(rows[1][14], "KTR218user 1.01");
    EXPECT_EQ(rows[2][2], "=\"00012345\"");
    EXPECT_EQ(rows[3][2], "=\"1234E567\"");
    EXPECT_EQ(rows[3][3], "KTR218user SN.:1234E567");
    EXPECT_EQ(rows[2][5], eu ? "2,5" : "2.5"); // flow
    EXPECT_EQ(rows[2][7], "100");              // level_percent, as the screen shows it
    EXPECT_EQ(rows[2][13], "200");             // level_raw, as the module sent it
    EXPECT_EQ(rows[5][11], eu ? "0,025" : "0.025");
    EXPECT_EQ(rows[6][1], "command");
    EXPECT_EQ(rows[6][2], "=\"00012345\"");
    EXPECT_EQ(rows[6][14], "power off: success");
    EXPECT_EQ(rows[7][1], "reset");
    EXPECT_EQ(rows[7][2], "=\"1234E567\"");
    EXPECT_EQ(rows[7][11], eu ? "0,000" : "0.000");    // the volume after the reset...
    EXPECT_EQ(rows[7][14], "volume 0.025 L set to 0"); // ...and the one it had
    EXPECT_EQ(rows[8][1], "link lost");
    EXPECT_EQ(rows[8][2], "");
    EXPECT_EQ(rows[9][1], "link back");
}

INSTANTIATE_TEST_SUITE_P(Dialects, StationCsv,
                         ::testing::Values(RecordLogDialect::Excel, RecordLogDialect::ExcelEu),
                         [](const auto& info) {
                             return info.param == RecordLogDialect::ExcelEu ? "ExcelEu" : "Excel";
                         });

// The folder of the log, as the screens show it; none without a log.
TEST_F(StationTest, TheLogsFolderIsTheHostPathOfItsDirectory) {
    EXPECT_EQ(station.logFolder(), dir.path());
    station.setLogDirectory("");
    EXPECT_EQ(station.logFolder(), "");
}

} // namespace
