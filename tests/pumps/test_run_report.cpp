// A run's CSV report read back as a spreadsheet would: its four blocks, local times with their
// offset, '.' decimals, texts with their quotes doubled; and the summary's volumes both ways.
#include "pumps/run_report.h"

#include "support/temp_prefix.h"

#include <gtest/gtest.h>

#include <clocale>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr double kStart = 1797429600.0; // 2026-12-16 14:00:00 UTC

using Row = std::vector<std::string>;

// RFC 4180 as far as the report uses it: quoted fields with doubled quotes, no line breaks
// inside fields. Blocks are separated by empty lines.
std::vector<std::vector<Row>> ReadBlocks(const std::string& text) {
    // The parse starts with one block, and each empty line opens another, so three empty lines
    // give four blocks. A trailing blank line would add an empty fifth block.
    std::vector<std::vector<Row>> blocks(1);
    size_t i = 0;
    while (i < text.size()) {
        size_t end = text.find('\n', i);
        // When no newline is left, end is npos and substr takes the rest of the text.
        std::string line = text.substr(i, end - i);
        i = end == std::string::npos ? text.size() : end + 1;
        if (line.empty()) {
            blocks.emplace_back();
            continue;
        }
        Row row;
        std::string field;
        bool quoted = false;
        for (size_t k = 0; k < line.size(); ++k) {
            char c = line[k];
            // Inside quotes a doubled quote stands for one, so "Hall ""A"", north" reads as Hall
            // "A", north.
            if (quoted && c == '"' && k + 1 < line.size() && line[k + 1] == '"') {
                field += '"';
                ++k;
            } else if (c == '"') {
                quoted = !quoted;
            } else if (c == ',' && !quoted) {
                row.push_back(field);
                field.clear();
            } else {
                field += c;
            }
        }
        // The last field is pushed after the loop, so a trailing comma yields an empty final
        // field.
        row.push_back(field);
        blocks.back().push_back(row);
    }
    return blocks;
}

RunReport Report() {
    SamplingRun run;
    run.id = 7;
    run.coordinator = "C0FFEE01";
    run.plan.module = 0x3412CDAB00000001ull; // serial text "ABCD1234"
    run.plan.moduleName = "Hall \"A\", north";
    run.plan.setPoint = 12.5;
    run.plan.endRule = RunEndRule::Duration;
    run.plan.durationSeconds = 3600;
    run.created = kStart - 5;
    run.started = kStart;
    run.ended = kStart + 3600;
    run.state = RunState::Ended;
    run.endNote = RUN_END_DURATION;
    run.runSeconds = 3600;
    run.volumeLitres = 44.1;
    run.unmonitoredSeconds = 25;
    run.alarmCount = 1;
    run.sampleCount = 2;
    run.pre = Calibration{true, 12.0, 12.5, kStart - 60, "DryCal 7"};
    // The pre flow of 12.0 and the post flow of 12.6 ml/s differ by 0.6/12.0 = 5 %, which sits
    // exactly on the verdict's boundary.
    run.post = Calibration{true, 12.6, 12.5, kStart + 3700, ""};
    RunEvent alarm;
    alarm.kind = RunEventKind::FlowAlarm;
    alarm.from = kStart + 100;
    alarm.to = kStart + 130;
    alarm.text = "flow off the set-point";
    RunEvent note;
    note.kind = RunEventKind::Note;
    note.from = note.to = kStart + 200;
    note.text = "filter \"B\"";
    std::vector<RunSample> samples = {{7, 0, kStart + 1, 12.25f, 12.5f, 1},
                                      {7, 1, kStart + 2, 12.5f, 12.5f, 0}};
    return RunReport_Make(run, {alarm, note}, samples);
}

class Zone {
  public:
    // tzset() is called after TZ is set so that the local time conversions use the new zone.
    explicit Zone(const char* tz) : env_("TZ", tz) { tzset(); }
    ~Zone() { tzset(); }

  private:
    ScopedEnv env_;
};

TEST(RunReportCsv, ReadsBackBlockByBlock) {
    // "CET-1" is the POSIX form for one hour east of UTC, so kStart reads as 15:00:00+01:00.
    Zone zone("CET-1");
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); // a ',' decimal locale, when the host has it
    std::string csv = RunReport_Csv(Report());
    // The numeric locale is put back right after generation, so only RunReport_Csv runs under it.
    std::setlocale(LC_NUMERIC, "C");
    auto blocks = ReadBlocks(csv);
    // The blocks are the summary, the calibrations, the events and the samples.
    ASSERT_EQ(blocks.size(), 4u) << csv;

    std::map<std::string, std::string> summary;
    for (const Row& r : blocks[0])
        if (r.size() == 2) summary[r[0]] = r[1];
    EXPECT_EQ(summary["module"], "ABCD1234");
    EXPECT_EQ(summary["module_name"], "Hall \"A\", north");
    EXPECT_EQ(summary["started"], "2026-12-16T15:00:00+01:00");
    EXPECT_EQ(summary["ended"], "2026-12-16T16:00:00+01:00");
    EXPECT_EQ(summary["setpoint_ml_s"], "12.5");
    EXPECT_EQ(summary["volume_integrated_l"], "44.1000");
    EXPECT_EQ(summary["volume_calibrated_l"], "44.2800"); // 12.3 ml/s for an hour
    EXPECT_EQ(summary["calibration_difference_percent"], "5.000");
    EXPECT_EQ(summary["calibration_verdict"], "within 5 %");
    EXPECT_EQ(summary["unmonitored_s"], "25.0");

    // A header row, then pre, then post.
    ASSERT_EQ(blocks[1].size(), 3u);
    EXPECT_EQ(blocks[1][1], (Row{"pre", "12", "12.5", "DryCal 7", "2026-12-16T14:59:00+01:00"}));
    EXPECT_EQ(blocks[1][2][0], "post");

    ASSERT_EQ(blocks[2].size(), 3u);
    // The duration column is to minus from: 130 - 100 = 30.0 s.
    EXPECT_EQ(blocks[2][1],
              (Row{"flow alarm", "2026-12-16T15:01:40+01:00", "2026-12-16T15:02:10+01:00", "30.0",
                   "0", "flow off the set-point"}));
    EXPECT_EQ(blocks[2][2][5], "filter \"B\"");

    ASSERT_EQ(blocks[3].size(), 3u);
    // The first sample at kStart + 1 shows as 15:00:01 in this zone, and status 1 reads as "on".
    EXPECT_EQ(blocks[3][1], (Row{"0", "2026-12-16T15:00:01+01:00", "12.25", "12.5", "on"}));
    EXPECT_EQ(blocks[3][2][4], "off");
}

TEST(RunReportFields, SayBothVolumesAndTheVerdict) {
    Zone zone("UTC0");
    RunReport r = Report();
    r.run.post.flow = 13.0; // 8.3 % above the pre-run reading
    // Making the report again recomputes the derived volume and verdict from the changed post
    // flow.
    r = RunReport_Make(r.run, r.events, r.samples);
    std::map<std::string, std::string> f;
    for (const auto& [k, v] : RunReport_Fields(r))
        f[k] = v;
    EXPECT_EQ(f["Volume from the module's flow"], "44.100 l");
    // The mean of 12 and 13 ml/s is 12.5 ml/s, and over 3600 s that is 45000 ml.
    EXPECT_EQ(f["Volume from the calibrated flow"], "45.000 l");
    // (13 - 12) / 12 = 8.33 %, which is above 5 % and so flagged.
    EXPECT_EQ(f["Calibration"], "pre 12 ml/s, post 13 ml/s, difference +8.33 %: flagged");
    EXPECT_EQ(f["Run time"], "1 h 00 min 00 s");
    EXPECT_EQ(f["Module"], "ABCD1234 (Hall \"A\", north)");
}

} // namespace
