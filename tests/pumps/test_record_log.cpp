// The record log: its lines as a spreadsheet reads them, one file per local day with its header,
// and a file whose last line a crash cut short.
#include "pumps/record_log.h"

#include "support/temp_prefix.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ctime>
#include <filesystem>
#include <limits>
#include <string>

namespace {

// 2026-12-16 14:03:55 UTC, and the last and first second around the next midnight UTC.
constexpr double kAfternoon = 1797429835.0;
// 35764 seconds after kAfternoon: 14:03:55 plus 9:56:04 is 23:59:59 UTC.
constexpr double kBeforeMidnight = 1797465599.0;
// Two seconds later, 00:00:01 UTC of the next day, so the test never depends on midnight itself.
constexpr double kAfterMidnight = 1797465601.0;

// Local time is the zone given, for the test's length.
class Zone {
  public:
    // tzset makes the C library read the new TZ before any conversion in the test.
    explicit Zone(const char* tz) : env_("TZ", tz) { tzset(); }
    ~Zone() { tzset(); }

  private:
    ScopedEnv env_;
};

// Fixed values, so whole lines can be compared as strings; the network address 0x1234 appears in
// lines as 4660.
PumpModule Module(bool on, float flow, float setPoint) {
    PumpModule m;
    m.identity = 1;
    m.last.networkAddress = 0x1234;
    m.last.status = on ? 1 : 0;
    m.last.flowRate = flow;
    m.last.setPoint = setPoint;
    m.last.level = 87;
    m.last.aux1 = 21.25f;
    m.last.aux2 = 3.75f;
    m.volumeLitres = 0.125;
    return m;
}

// The default time "T" keeps expected lines short where the time does not matter.
std::string RecordLine(const PumpModule& m, const char* name, const char* time = "T") {
    char line[RECORD_LOG_LINE_MAX];
    RecordLog_FormatRecord(m, "AB12CD34", name, time, line);
    return line;
}

TEST(RecordLogLine, ARecordIsOneLineOfTheHeadersColumns) {
    // Fifteen columns; records, events and notes all fill this same order.
    EXPECT_STREQ(RecordLog_Header(),
                 "time,entry,serial,name,network_address,flow_ml_s,setpoint_ml_s,level_percent,"
                 "pump,aux1,aux2,volume_l,state,level_raw,detail\n");
    // The serial is written as ="AB12CD34" inside a quoted field with its quotes doubled, so a
    // spreadsheet keeps it as text; text fields are quoted, numbers bare, and a record leaves
    // detail empty.
    EXPECT_EQ(RecordLine(Module(true, 12.5f, 12.5f), "Hall A", "2026-12-16T14:03:55+01:00"),
              "2026-12-16T14:03:55+01:00,\"record\",\"=\"\"AB12CD34\"\"\",\"Hall A\",4660,12.5,"
              "12.5,87,\"on\",21.25,3.75,0.125,\"ok\",87,\n");
}

// The excel-eu dialect: ';' between the fields, ',' as the decimal sign, the same columns.
TEST(RecordLogLine, TheEuDialectSeparatesWithSemicolonsAndWritesDecimalCommas) {
    EXPECT_STREQ(RecordLog_Header(RecordLogDialect::ExcelEu),
                 "time;entry;serial;name;network_address;flow_ml_s;setpoint_ml_s;level_percent;"
                 "pump;aux1;aux2;volume_l;state;level_raw;detail\n");
    char line[RECORD_LOG_LINE_MAX];
    // The comma in "Hall A, east" needs no change here: the field is quoted, and ';' separates the
    // fields.
    RecordLog_FormatRecord(Module(true, 12.5f, 12.5f), "AB12CD34", "Hall A, east", "T", line,
                           RecordLogDialect::ExcelEu);
    EXPECT_STREQ(line, "T;\"record\";\"=\"\"AB12CD34\"\"\";\"Hall A, east\";4660;12,5;12,5;87;"
                       "\"on\";21,25;3,75;0,125;\"ok\";87;\n");
    RecordLogDialect d = RecordLogDialect::Excel;
    EXPECT_EQ(RecordLog_DialectFromName("excel-eu", &d), 0);
    EXPECT_EQ(d, RecordLogDialect::ExcelEu);
    // Dialect names must match exactly: "EXCEL" is refused, and d keeps the value the previous
    // call set.
    EXPECT_EQ(RecordLog_DialectFromName("EXCEL", &d), -1);
    EXPECT_EQ(d, RecordLogDialect::ExcelEu);
}

// The level byte: as sent in level_raw, as the preview screen shows it (at most 100) in
// level_percent.
TEST(RecordLogLine, TheLevelIsShownAsOnTheScreenBesideTheByteSent) {
    PumpModule m = Module(true, 1.0f, 1.0f);
    // 255 is out of a percent's range: level_percent shows 100, while level_raw keeps 255.
    m.last.level = 255;
    EXPECT_NE(RecordLine(m, "n").find(",100,\"on\","), std::string::npos);
    EXPECT_NE(RecordLine(m, "n").find(",\"ok\",255,\n"), std::string::npos);
}

// A text a spreadsheet would run as a formula gets an apostrophe before it; others stay.
TEST(RecordLogLine, ATextThatLooksLikeAFormulaIsKeptText) {
    // Only a leading '=', '+', '-' or '@' gets the apostrophe, inside the quotes and before the
    // doubled quotes; an '=' later in the text and an empty name are left alone.
    const std::pair<const char*, const char*> cases[] = {
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "\"'+1\""},
        {"-2+3", "\"'-2+3\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"Hall = A", "\"Hall = A\""},
        {"", "\"\""},
    };
    for (const auto& [name, field] : cases)
        EXPECT_NE(RecordLine(Module(true, 1, 1), name).find(std::string(",") + field + ","),
                  std::string::npos)
            << name;
}

// Lines about what happened around the modules: their entry, the module when there is one,
// and what the entry needs said in detail.
TEST(RecordLogLine, NotesNameTheirEntryAndSayTheDetail) {
    char line[RECORD_LOG_LINE_MAX];
    // Without a module, every column between entry and detail stays empty, and the detail carries
    // the text.
    RecordLog_FormatNote(RecordLogNote::ProgramStart, nullptr, "", "", "KTR218user 1.01", "T",
                         line);
    EXPECT_STREQ(line, "T,\"program start\",,,,,,,,,,,,,\"KTR218user 1.01\"\n");
    PumpModule m = Module(true, 1, 1);
    // With a module, a note fills serial, name, address, volume and state, and leaves the record's
    // measured values empty.
    RecordLog_FormatNote(RecordLogNote::Command, &m, "AB12CD34", "Hall A", "power off: success",
                         "T", line, RecordLogDialect::ExcelEu);
    EXPECT_STREQ(line, "T;\"command\";\"=\"\"AB12CD34\"\"\";\"Hall A\";4660;;;;;;;0,125;\"ok\";;"
                       "\"power off: success\"\n");
    RecordLog_FormatNote(RecordLogNote::LinkLost, nullptr, "", "", "", "T", line);
    EXPECT_STREQ(line, "T,\"link lost\",,,,,,,,,,,,,\n");
}

TEST(RecordLogLine, TextIsQuotedWithItsQuotesDoubledAndNumbersKeepTheirPoint) {
    PumpModule m = Module(false, 0.0f, 7.25f);
    m.alarm = true;
    m.stale = true;
    // Quotes are doubled, the comma stays inside the quotes, the newline becomes a blank so the
    // line stays one line, a flow of 0 prints as 0, and alarm with stale gives the state "stale
    // alarm".
    EXPECT_EQ(RecordLine(m, "Stack \"2\", east\nline"),
              "T,\"record\",\"=\"\"AB12CD34\"\"\",\"Stack \"\"2\"\", east line\",4660,0,7.25,87,"
              "\"off\",21.25,3.75,0.125,\"stale alarm\",87,\n");
    m.last.flowRate = std::numeric_limits<float>::quiet_NaN(); // no number: an empty field
    EXPECT_NE(RecordLine(m, "x").find(",4660,,7.25,"), std::string::npos);
}

TEST(RecordLogLine, AChangeOfStateLeavesTheRecordsValuesEmpty) {
    // An event fills volume and state ("alarm" from m.alarm) but not the measured values, even
    // though m holds flow 10 and set point 12.
    PumpModule m = Module(true, 10.0f, 12.0f);
    m.alarm = true;
    char line[RECORD_LOG_LINE_MAX];
    RecordLog_FormatEvent(PumpEventKind::AlarmRaised, m, "AB12CD34", "Hall A", "T", line);
    EXPECT_STREQ(line,
                 "T,\"alarm\",\"=\"\"AB12CD34\"\"\",\"Hall A\",4660,,,,,,,0.125,\"alarm\",,\n");
}

TEST(RecordLogLine, ANameTooLongForALineIsShortenedAndTheLineStillEnds) {
    // 5000 quotes double to over 10000 characters in the name field, more than one line holds.
    std::string name(5000, '"');
    std::string line = RecordLine(Module(true, 1, 1), name.c_str());
    EXPECT_LT(line.size(), static_cast<size_t>(RECORD_LOG_LINE_MAX));
    EXPECT_EQ(line.back(), '\n');
    // The shortening never drops the end: the only newline is the line's last character.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
}

struct ZoneCase {
    const char* tz;
    const char* time;
    const char* file;
};
void PrintTo(const ZoneCase& c, std::ostream* os) {
    *os << c.tz;
}
class RecordLogZone : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(RecordLogZone, TheTimeIsLocalWithItsOffsetAndNamesTheDaysFile) {
    // kBeforeMidnight is 23:59:59 UTC: one hour ahead gives 00:59:59 and the next day's file, 5:30
    // ahead gives 05:29:59, and 5 hours behind stays on the same day at 18:59:59.
    Zone zone(GetParam().tz);
    char time[32], file[32];
    RecordLog_TimeText(kBeforeMidnight, time);
    RecordLog_FileName(kBeforeMidnight, file);
    EXPECT_STREQ(time, GetParam().time);
    EXPECT_STREQ(file, GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(
    Zones, RecordLogZone,
    ::testing::Values(ZoneCase{"UTC0", "2026-12-16T23:59:59+00:00", "records-2026-12-16.csv"},
                      ZoneCase{"CET-1", "2026-12-17T00:59:59+01:00", "records-2026-12-17.csv"},
                      ZoneCase{"IST-5:30", "2026-12-17T05:29:59+05:30", "records-2026-12-17.csv"},
                      ZoneCase{"EST5", "2026-12-16T18:59:59-05:00", "records-2026-12-16.csv"}),
    [](const ::testing::TestParamInfo<ZoneCase>& info) {
        // TZ texts are not valid test names: "IST-5:30" becomes "IST_5_30".
        std::string name = info.param.tz;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// ---- files ----------------------------------------------------------------------------------

class RecordLogFiles : public ::testing::Test {
  protected:
    std::string File(const char* name) { return ReadFile(dir.file(name)); }
    // UTC0 makes local days equal UTC days, so the file names follow the constants.
    Zone zone{"UTC0"};
    TempDir dir;
    RecordLog log;
};

TEST_F(RecordLogFiles, EachDayHasItsFileWithTheHeaderFirst) {
    // Records of the afternoon and of 23:59:59 share one file; 00:00:01 opens the next day's file
    // with its own header.
    log.setDirectory(dir.path());
    PumpModule m = Module(true, 12.5f, 12.5f);
    ASSERT_EQ(log.record(m, "AB12CD34", "Hall A", kAfternoon), 0);
    ASSERT_EQ(log.event(PumpEventKind::Stale, m, "AB12CD34", "Hall A", kBeforeMidnight), 0);
    ASSERT_EQ(log.record(m, "AB12CD34", "Hall A", kAfterMidnight), 0);
    EXPECT_EQ(log.sync(), 0);
    log.close();

    const std::string first = File("records-2026-12-16.csv");
    EXPECT_EQ(first, std::string(RecordLog_Header()) +
                         RecordLine(m, "Hall A", "2026-12-16T14:03:55+00:00") +
                         "2026-12-16T23:59:59+00:00,\"stale\",\"=\"\"AB12CD34\"\"\",\"Hall A\","
                         "4660,,,,,,,0.125,\"ok\",,\n");
    EXPECT_EQ(File("records-2026-12-17.csv"),
              std::string(RecordLog_Header()) +
                  RecordLine(m, "Hall A", "2026-12-17T00:00:01+00:00"));

    // Opened again the same day, the file goes on without a second header.
    ASSERT_EQ(log.record(m, "AB12CD34", "Hall A", kAfterMidnight), 0);
    log.close();
    EXPECT_EQ(File("records-2026-12-17.csv"),
              std::string(RecordLog_Header()) +
                  RecordLine(m, "Hall A", "2026-12-17T00:00:01+00:00") +
                  RecordLine(m, "Hall A", "2026-12-17T00:00:01+00:00"));
}

struct CutCase {
    const char* name;
    std::string before; // what the crash left
    std::string kept;   // what stays of it
};
void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}
class RecordLogCut : public RecordLogFiles, public ::testing::WithParamInterface<CutCase> {};

// A write that a crash cut short never damages the lines before it, nor the next line.
TEST_P(RecordLogCut, ALastLineWithoutItsEndIsCutOffBeforeAppending) {
    // The cut-short file exists before the log first opens it for that day.
    WriteFile(dir.file("records-2026-12-16.csv"), GetParam().before);
    log.setDirectory(dir.path());
    PumpModule m = Module(true, 1.0f, 1.0f);
    ASSERT_EQ(log.record(m, "AB12CD34", "n", kAfternoon), 0);
    log.close();
    EXPECT_EQ(File("records-2026-12-16.csv"),
              GetParam().kept + RecordLine(m, "n", "2026-12-16T14:03:55+00:00"));
}

const std::string kHeader = RecordLog_Header();
// A complete line; the cases cut it short after 40 characters.
const std::string kLine = "2026-12-16T10:00:00+00:00,\"record\",\"=\"\"AB12CD34\"\"\",\"n\",1,1,1,"
                          "1,\"on\",1,1,0.000,\"ok\",1,\n";

// PartHeaderOnly expects the ten characters to be replaced by a whole header, and LongPartLine
// drops 9000 characters with no line end.
INSTANTIATE_TEST_SUITE_P(
    Crashes, RecordLogCut,
    ::testing::Values(
        CutCase{"PartLineAfterWholeOnes", kHeader + kLine + kLine.substr(0, 40), kHeader + kLine},
        CutCase{"WholeLinesOnly", kHeader + kLine, kHeader + kLine},
        CutCase{"PartHeaderOnly", kHeader.substr(0, 10), kHeader},
        CutCase{"LongPartLine", kHeader + kLine + std::string(9000, 'x'), kHeader + kLine}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

// The lines of a tick wait for its sync and leave in one write; a drain longer than a batch
// writes whole lines meanwhile.
TEST_F(RecordLogFiles, LinesReachTheFileAtTheSyncOrWhenABatchIsFull) {
    log.setDirectory(dir.path());
    PumpModule m = Module(true, 1.0f, 1.0f);
    const std::string line = RecordLine(m, "n", "2026-12-16T14:03:55+00:00");
    ASSERT_EQ(log.record(m, "AB12CD34", "n", kAfternoon), 0);
    // The header is in the file as soon as the record is taken; the line itself waits for the
    // sync.
    EXPECT_EQ(File("records-2026-12-16.csv"), kHeader);
    EXPECT_EQ(log.sync(), 0);
    EXPECT_EQ(File("records-2026-12-16.csv"), kHeader + line);

    // Ten lines more than fit in one batch, so at least one batch is written before the sync.
    const size_t drain = RECORD_LOG_BATCH_MAX / line.size() + 10;
    for (size_t i = 0; i < drain; ++i)
        ASSERT_EQ(log.record(m, "AB12CD34", "n", kAfternoon), 0);
    const std::string meanwhile = File("records-2026-12-16.csv");
    EXPECT_GT(meanwhile.size(), kHeader.size() + line.size());
    // What is written before the sync is always a whole number of lines after the header.
    EXPECT_EQ((meanwhile.size() - kHeader.size()) % line.size(), 0u) << "whole lines only";
    EXPECT_EQ(log.sync(), 0);
    // After the sync every line is there: the first one plus the drain.
    EXPECT_EQ(File("records-2026-12-16.csv").size(), kHeader.size() + (drain + 1) * line.size());
}

// A day's file goes on in the dialect it began in, whatever the log is set to now: a
// spreadsheet reads one file with one separator.
TEST_F(RecordLogFiles, AFileGoesOnInTheDialectItBeganIn) {
    PumpModule m = Module(true, 12.5f, 12.5f);
    log.setDirectory(dir.path());
    log.setDialect(RecordLogDialect::ExcelEu);
    ASSERT_EQ(log.record(m, "AB12CD34", "n", kAfternoon), 0);
    log.close();
    // Only the dialect changes; the same day's file, begun in excel-eu, must go on in excel-eu.
    log.setDialect(RecordLogDialect::Excel);
    ASSERT_EQ(log.record(m, "AB12CD34", "n", kAfternoon), 0);
    ASSERT_EQ(log.record(m, "AB12CD34", "n", kAfterMidnight), 0); // a new day: the new dialect
    log.close();
    char eu[RECORD_LOG_LINE_MAX];
    RecordLog_FormatRecord(m, "AB12CD34", "n", "2026-12-16T14:03:55+00:00", eu,
                           RecordLogDialect::ExcelEu);
    EXPECT_EQ(File("records-2026-12-16.csv"),
              std::string(RecordLog_Header(RecordLogDialect::ExcelEu)) + eu + eu);
    // The new day's file begins in the dialect set now, header included.
    EXPECT_EQ(File("records-2026-12-17.csv"),
              std::string(RecordLog_Header()) + RecordLine(m, "n", "2026-12-17T00:00:01+00:00"));
}

TEST_F(RecordLogFiles, AFolderThatIsMissingLosesTheLinesButNothingElse) {
    log.setDirectory(dir.file("missing"));
    PumpModule m = Module(true, 1.0f, 1.0f);
    // The folder does not exist, so the line is refused at once and never kept for later.
    EXPECT_EQ(log.record(m, "AB12CD34", "n", kAfternoon), -1);
    // The refused line left nothing to write, so the sync succeeds.
    EXPECT_EQ(log.sync(), 0);
    std::filesystem::create_directory(dir.file("missing"));
    EXPECT_EQ(log.record(m, "AB12CD34", "n", kAfternoon), 0);
    log.close();
    // Only the line written after the folder exists is in the file, below its header.
    EXPECT_EQ(ReadFile(dir.file("missing/records-2026-12-16.csv")),
              kHeader + RecordLine(m, "n", "2026-12-16T14:03:55+00:00"));
}

} // namespace
