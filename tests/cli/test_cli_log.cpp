// `orlix log export`: the daily record log of a range of days as one XLSX sheet, read back with
// openpyxl: dates as date cells, values as numbers, serials and words as text, from files of
// either dialect and of earlier versions; damaged lines skipped and counted.
#include "orlix_run.h"

#include "pumps/record_log.h"
#include "support/temp_prefix.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using nlohmann::json;

// Every cell of the sheet as [type, value]: "d" a date (ISO text), "n" a number, "s" text,
// null an empty cell.
json ReadWithOpenpyxl(const std::string& file) {
    const char* script =
        "import json, sys, datetime, openpyxl\n"
        "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
        "def cell(c):\n"
        "    if c.value is None: return None\n"
        "    if isinstance(c.value, datetime.datetime): return ['d', c.value.isoformat()]\n"
        "    if c.data_type == 'n': return ['n', c.value]\n"
        "    return [c.data_type, c.value]\n"
        "print(json.dumps([[cell(c) for c in row] for row in ws.iter_rows()]))\n";
    Ran ran = RunProgram("/usr/bin/python3", {"-c", script, file});
    EXPECT_EQ(ran.status, 0) << ran.err;
    return json::parse(ran.out, nullptr, false);
}

const std::string kEuHeader = RecordLog_Header(RecordLogDialect::ExcelEu);
const std::string kHeader = RecordLog_Header(RecordLogDialect::Excel);

class OrlixLogExport : public ::testing::Test {
  protected:
    // The 16th in excel-eu with a line cut short at its end; the 17th begun by an earlier
    // version (thirteen columns) and gone on by this one; the 18th in excel with a number that
    // is none; the 19th outside the range.
    void SetUp() override {
        WriteFile(dir.file("records-2026-12-17.csv"),
                  "time,entry,serial,name,network_address,flow_ml_s,setpoint_ml_s,level_percent,"
                  "pump,aux1,aux2,volume_l,state\n"
                  "2026-12-17T09:00:00+01:00,\"record\",\"AB12CD34\",\"n\",1,1,1,1,\"on\",1,1,"
                  "0.000,\"ok\"\n"
                  "2026-12-17T09:00:01+01:00,\"record\",\"=\"\"AB12CD34\"\"\",\"n\",1,1,1,1,"
                  "\"on\",1,1,0.000,\"ok\",1,\n");
        WriteFile(dir.file("records-2026-12-16.csv"),
                  kEuHeader +
                      "2026-12-16T14:03:55+01:00;\"record\";\"=\"\"00012345\"\"\";\"'=Hall\";4660;"
                      "12,5;12,5;87;\"on\";21,25;3,75;0,125;\"ok\";87;\n"
                      "2026-12-16T14:04:00+01:00;\"command\";\"=\"\"00012345\"\"\";\"'=Hall\";"
                      "4660;;;;;;;0,130;\"ok\";;\"power off: success\"\n"
                      "2026-12-16T14:05:00+01:00;\"record\";\"=\"\"000");
        WriteFile(dir.file("records-2026-12-18.csv"),
                  kHeader +
                      "2026-12-18T08:00:00+01:00,\"program start\",,,,,,,,,,,,,\"KTR218user "
                      "1.01\"\n"
                      "2026-12-18T08:00:01+01:00,\"record\",\"=\"\"1234E567\"\"\",\"n\",x,1,1,1,"
                      "\"on\",1,1,0.000,\"ok\",1,\n"
                      "2026-12-18T08:00:02+01:00,\"record\",\"=\"\"1234E567\"\"\",\"n\",7,1.5,1,"
                      "100,\"off\",1,1,0.000,\"ok\",255,\n");
        WriteFile(dir.file("records-2026-12-19.csv"), kHeader);
    }
    TempDir dir;
};

TEST_F(OrlixLogExport, WritesTypedCellsFromBothDialectsAndSkipsDamagedLines) {
    const std::string xlsx = dir.file("out.xlsx");
    OrlixRun run = RunOrlix({"log", "export", "--from", "2026-12-16", "--to", "2026-12-18",
                             "--xlsx", xlsx, "--log-dir", dir.path()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("2 damaged lines skipped"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("6 lines from 3 files"), std::string::npos) << run.out;

    json rows = ReadWithOpenpyxl(xlsx);
    ASSERT_TRUE(rows.is_array());
    ASSERT_EQ(rows.size(), 7u) << rows.dump();
    EXPECT_EQ(rows[0][2], json({"s", "serial"}));
    EXPECT_EQ(rows[0][13], json({"s", "level_raw"}));
    const json& record = rows[1];
    EXPECT_EQ(record[0], json({"d", "2026-12-16T14:03:55"}));
    EXPECT_EQ(record[1], json({"s", "record"}));
    EXPECT_EQ(record[2], json({"s", "00012345"})); // a serial stays text, its zeros kept
    EXPECT_EQ(record[3], json({"s", "=Hall"}));    // text, never a formula
    EXPECT_EQ(record[4], json({"n", 4660}));
    EXPECT_EQ(record[5], json({"n", 12.5}));
    EXPECT_EQ(record[11], json({"n", 0.125}));
    EXPECT_EQ(record[13], json({"n", 87}));
    EXPECT_EQ(rows[2][14], json({"s", "power off: success"}));
    EXPECT_EQ(rows[2][5], nullptr);                 // a command carries no flow
    EXPECT_EQ(rows[3][2], json({"s", "AB12CD34"})); // an earlier version's serial
    EXPECT_EQ(rows[3][13], nullptr);
    EXPECT_EQ(rows[4][13], json({"n", 1}));
    EXPECT_EQ(rows[5][1], json({"s", "program start"}));
    EXPECT_EQ(rows[6][2], json({"s", "1234E567"})); // never 1.234e570
    EXPECT_EQ(rows[6][5], json({"n", 1.5}));
    EXPECT_EQ(rows[6][13], json({"n", 255}));
}

struct BadCase {
    const char* name;
    std::vector<std::string> args;
    const char* why;
};
void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}
class OrlixLogExportRefused : public OrlixLogExport,
                              public ::testing::WithParamInterface<BadCase> {};

TEST_P(OrlixLogExportRefused, EndsWithAReasonAndWritesNothing) {
    const std::string xlsx = dir.file("out.xlsx");
    std::vector<std::string> args = {"log", "export", "--xlsx", xlsx, "--log-dir", dir.path()};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    OrlixRun run = RunOrlix(args);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find(GetParam().why), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(xlsx));
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, OrlixLogExportRefused,
    ::testing::Values(
        BadCase{"NoSuchDay", {"--from", "2026-02-30", "--to", "2026-03-01"}, "not a day"},
        BadCase{"NotADate", {"--from", "16.12.2026", "--to", "2026-12-17"}, "not a day"},
        BadCase{"Backwards", {"--from", "2026-12-18", "--to", "2026-12-16"}, "ends before"},
        BadCase{"TooLong", {"--from", "2000-01-01", "--to", "2026-12-16"}, "longer than"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
