// The program and `orlix monitor`, each against orlix-sim running the same script, show the
// same modules under the same names and states, and write the same record-log lines.
#include "app/operator.h"
#include "platform/utility.h"
#include "pumps/record_log.h"
#include "sim_app_fixture.h"
#include "support/monitor_lines.h"
#include "vexa/associations.h"

#include <csignal>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using apptest::ReadAll;
using apptest::SimAppTest;

// A log's lines of records and changes after the header (not the lines of a front end's start),
// without the two columns that depend on when each record arrived: the time and the volume
// (summed over the time between two records).
std::vector<std::string> Timeless(const std::string& log) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line + "\n", RecordLog_Header());
    while (std::getline(in, line)) {
        if (line.find(" start\",") != std::string::npos) continue;
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string f; std::getline(split, f, ',');)
            fields.push_back(f);
        fields.erase(fields.begin() + 11); // volume_l
        fields.erase(fields.begin());      // time
        std::string kept;
        for (const std::string& f : fields)
            kept += f + ",";
        lines.push_back(kept);
    }
    return lines;
}

TEST_F(SimAppTest, TheProgramAndTheMonitorShowAndLogTheSameRecordsAlike) {
    const std::vector<std::string> script = {
        "--modules",         "3", "--seed", "11", "--deterministic",
        "--report-interval", "0", "--fifo", "6"};
    const std::vector<std::string> serials = ListSerials({"--modules", "3", "--seed", "11"});
    ASSERT_EQ(serials.size(), 3u);
    Start(script);
    const std::string associations =
        WriteFile(DataDirPath() / "serial number associates.txt",
                  "#" + serials[1] + " \"Hall B\" \"Pump at the north door\"\n");
    ASSERT_EQ(Vexa_ReadSerialAssociatesFile(), 0);
    Tick();
    ASSERT_EQ(ItemCount(), 3);
    Fun_CloseOperator();
    char today[32];
    RecordLog_FileName(WallClock(), today);

    std::vector<std::string> options = script;
    options.insert(options.end(), {"--pty", dir.file("monitor-com")});
    SimProcess other(options);
    ASSERT_TRUE(other.ok()) << other.error();
    Program monitor("orlix", {"--device", other.ptyPath(), "monitor", "--interval", "0.2",
                              "--associations", associations, "--log-dir", dir.file("log")});
    ASSERT_TRUE(monitor.started()) << monitor.error();
    ASSERT_TRUE(WaitFor([&] { return CountLines(monitor.out(), "record") >= 6; }, 30.0))
        << monitor.output();
    monitor.signal(SIGINT);
    EXPECT_EQ(monitor.wait(10.0), 0) << monitor.err();
    EXPECT_EQ(monitor.err(), "");

    // Each module's last record in the monitor, against the program's list and screens.
    std::map<std::string, nlohmann::json> last;
    for (const nlohmann::json& line : MonitorLines(monitor.out(), "record"))
        last[line["serial"].get<std::string>()] = line;
    ASSERT_EQ(last.size(), 3u);
    const Station& station = Fun_Station();
    for (int slot = 0; slot < 3; ++slot) {
        SCOPED_TRACE(slot);
        const nlohmann::json& line = last[DeviceList[slot].serialText];
        EXPECT_EQ(ItemLabel(slot), line["name"]);
        EXPECT_EQ(Text(DeviceList[slot].previewPanel, PREV_SHORTCOMMENT), line["comment"]);
        EXPECT_EQ(Value(slot, PREV_NETADDRESS), line["address"].get<int>());
        const PumpModule& m = station.state(slot);
        EXPECT_EQ(m.records, line["records"].get<long>());
        EXPECT_EQ(m.stale, line["stale"].get<bool>());
        EXPECT_EQ(m.alarm, line["alarm"].get<bool>());
    }
    EXPECT_EQ(ItemLabel(1), "Pump at the north door");

    const std::vector<std::string> program = Timeless(ReadAll(DataDirPath() / today));
    EXPECT_EQ(program.size(), 6u);
    EXPECT_EQ(program, Timeless(ReadAll(dir.file("log") + "/" + today)));
}

} // namespace
