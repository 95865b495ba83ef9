// orlix.exe, the Windows build of `orlix`, run under Wine against the Linux orlix-sim: over the
// TCP relay on 127.0.0.1, and over a COM port that the Wine prefix maps to the simulator's
// pseudo-terminal ($WINEPREFIX/dosdevices/comN). Each test takes COM numbers of its own, so
// that the tests may run side by side in one prefix.

#include "coordinator/record.h"
#include "support/monitor_lines.h"
#include "support/sim_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kBuild = ORLIX_WINDOWS_BUILD_DIR;
const std::string kExe = kBuild + "/bin/orlix.exe";
const std::string kPrefix = kBuild + "/wineprefix";

// Wine as `./run windows` sets it up: the build's own prefix, no installer prompts, no display.
ProgramEnv WineEnv() {
    return {{"WINEPREFIX", kPrefix},
            {"WINEDEBUG", "-all"},
            {"WINEDLLOVERRIDES", "mscoree,mshtml="},
            {"DISPLAY", ""},
            {"WAYLAND_DISPLAY", ""}};
}

// Windows ends its lines with CR LF.
std::string Unix(std::string text) {
    std::string out;
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

Ran Wine(const std::string& exe, std::vector<std::string> args, double bound = 90.0) {
    args.insert(args.begin(), exe);
    Ran ran = RunProgram(ORLIX_WINE, args, WineEnv(), bound);
    ran.out = Unix(ran.out);
    ran.err = Unix(ran.err);
    return ran;
}

Ran Orlix(const std::vector<std::string>& args) {
    return Wine(kExe, args);
}

// Wine's drive Z: is the root of this machine.
std::string WindowsPath(const fs::path& path) {
    std::string out = "Z:" + path.string();
    for (char& c : out)
        if (c == '/') c = '\\';
    return out;
}

std::string Relay(const SimProcess& sim) {
    return "127.0.0.1:" + std::to_string(sim.tcpPort());
}

// COM<n> of the prefix is the simulator's pseudo-terminal while it lives.
class ComLink {
  public:
    ComLink(int n, const std::string& device)
        : link_(kPrefix + "/dosdevices/com" + std::to_string(n)) {
        std::error_code ignored;
        fs::remove(link_, ignored);
        fs::create_symlink(device, link_);
    }
    ~ComLink() {
        std::error_code ignored;
        fs::remove(link_, ignored);
    }
    ComLink(const ComLink&) = delete;
    ComLink& operator=(const ComLink&) = delete;

  private:
    std::string link_;
};

// The request fields orlix sent with command code, as the simulator logged them.
std::vector<std::string> Sent(const SimProcess& sim, int code) {
    return SimRequests(sim, code);
}

std::string Hex4(int v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v & 0xFFFF);
    return text;
}

// Each JSON line carries the values of the record the simulator sent, in order.
void ExpectRecordsMatch(const std::vector<nlohmann::json>& lines,
                        const std::vector<std::string>& records) {
    ASSERT_LE(lines.size(), records.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].dump());
        KTR218Record d;
        ASSERT_EQ(KTR218_DecodeRecord(records[i].c_str(), &d), 0);
        char serial[9];
        KTR218_MakeSerialText(d.identity, serial);
        EXPECT_EQ(lines[i]["serial"], serial);
        EXPECT_EQ(lines[i]["address"], d.networkAddress);
        EXPECT_EQ(lines[i]["status"], d.status);
        EXPECT_EQ(lines[i]["flowRate"].get<double>(), double{d.flowRate});
        EXPECT_EQ(lines[i]["setPoint"].get<double>(), double{d.setPoint});
    }
}

class WineOrlix : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kExe)) << kExe << " is missing: `./run windows` builds it";
        ASSERT_TRUE(fs::exists(kPrefix + "/system.reg")) << "no Wine prefix: `./run windows`";
    }
};

TEST_F(WineOrlix, IdentifiesOverTheRelay) {
    TempDir dir;
    SimProcess sim({"--tcp", "0", "--report-interval", "0", "--log", dir.file("sim.log")});
    ASSERT_TRUE(sim.ok()) << sim.error();
    Ran run = Orlix({"--tcp", Relay(sim), "identify", "40"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "472 Przyrząd nieznany\n");
    const auto asked = SimLogged(sim, 0x03);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]["transport"], "tcp");
    EXPECT_EQ(asked[0]["fields"], "");
}

// Records, then power and set-point to the first record's module, over COM3: every request
// reaches the coordinator byte for byte as the Linux program sends it.
TEST_F(WineOrlix, RecordsPowerAndSetPointOverASerialPort) {
    TempDir dir;
    SimProcess sim({"--pty", dir.file("com"), "--fifo", "3", "--report-interval", "0", "--log",
                    dir.file("sim.log")});
    ASSERT_TRUE(sim.ok()) << sim.error();
    ComLink com(3, sim.ptyPath());
    Ran records = Orlix({"--com", "3", "records", "--json"});
    ASSERT_EQ(records.status, 0) << records.err;
    const auto lines = MonitorLines(records.out, "");
    ASSERT_EQ(lines.size(), 3u) << records.out;
    ExpectRecordsMatch(lines, SimReplies(sim, 0x82));

    const int module = lines[0]["address"].get<int>();
    Ran power = Orlix({"--com", "3", "power", "40", std::to_string(module), "1"});
    EXPECT_EQ(power.status, 0) << power.err;
    Ran setpoint = Orlix({"--com", "3", "setpoint", "40", std::to_string(module), "12.5"});
    EXPECT_EQ(setpoint.status, 0) << setpoint.err;
    EXPECT_EQ(Sent(sim, 0x83), std::vector<std::string>{Hex4(module) + "1"});
    EXPECT_EQ(Sent(sim, 0x86), std::vector<std::string>{Hex4(module) + "41480000"}); // 12.5f
    EXPECT_EQ(SimLogged(sim, 0x86).at(0)["transport"], "pty");
}

// The monitor over the relay prints one JSON line per record the coordinator gave.
TEST_F(WineOrlix, MonitorPrintsTheRecordsAsJsonLines) {
    TempDir dir;
    SimProcess sim(
        {"--tcp", "0", "--modules", "2", "--report-interval", "0.2", "--log", dir.file("sim.log")});
    ASSERT_TRUE(sim.ok()) << sim.error();
    std::vector<std::string> args = {kExe,         "--tcp", Relay(sim), "monitor",
                                     "--interval", "0.5",   "--no-log"};
    Program monitor(ORLIX_WINE, args, WineEnv());
    ASSERT_TRUE(monitor.started()) << monitor.error();
    EXPECT_TRUE(WaitFor([&] { return CountLines(Unix(monitor.out()), "record") >= 4; }, 120.0))
        << monitor.err();
    monitor.stop();
    const auto lines = MonitorLines(Unix(monitor.out()), "record");
    ASSERT_GE(lines.size(), 4u) << monitor.output();
    ExpectRecordsMatch(lines, SimReplies(sim, 0x82));
    for (const auto& line : lines)
        EXPECT_EQ(line["coordinator"], lines[0]["coordinator"]);
}

TEST_F(WineOrlix, AMissingPortAndABusyOneAreRefused) {
    Ran missing = Orlix({"--com", "8", "identify", "40"});
    EXPECT_EQ(missing.status, 2) << missing.err;
    // The device is named with its backslashes escaped, as every outside text in a message is.
    EXPECT_EQ(
        missing.err,
        "orlix: cannot open the link on COM8 (\\\\\\\\.\\\\COM8): cannot open the serial port\n");

    TempDir dir;
    SimProcess sim(
        {"--pty", dir.file("com"), "--report-interval", "0.2", "--log", dir.file("sim.log")});
    ASSERT_TRUE(sim.ok()) << sim.error();
    ComLink com(5, sim.ptyPath());
    std::vector<std::string> args = {kExe,         "--com", "5",       "monitor",
                                     "--interval", "0.5",   "--no-log"};
    Program holder(ORLIX_WINE, args, WineEnv());
    ASSERT_TRUE(holder.started()) << holder.error();
    ASSERT_TRUE(WaitFor([&] { return CountLines(Unix(holder.out()), "") >= 1; }, 120.0))
        << holder.err();
    Ran busy = Orlix({"--com", "5", "identify", "40"});
    EXPECT_EQ(busy.status, 2) << busy.err;
    EXPECT_EQ(busy.err, "orlix: cannot open the link on COM5 (\\\\\\\\.\\\\COM5): the serial port "
                        "is in use by another program\n");
    holder.stop();
    // Once it has gone, the port is free again: wineserver closes a stopped program's handles
    // a moment after it ends.
    Ran freed;
    EXPECT_TRUE(WaitFor(
        [&] {
            freed = Orlix({"--com", "5", "identify", "40"});
            return freed.status == 0;
        },
        60.0))
        << freed.err;
}

struct Missing {
    const char* name;
    std::vector<std::string> args;
    const char* told;
};

void PrintTo(const Missing& m, std::ostream* os) {
    *os << m.name;
}

class WineOrlixLeavesOut : public WineOrlix, public ::testing::WithParamInterface<Missing> {};

// What this build has no library for ends at once, saying so, with status 1.
TEST_P(WineOrlixLeavesOut, SaysSoAndEndsWithStatusOne) {
    TempDir dir;
    std::vector<std::string> args = GetParam().args;
    for (std::string& a : args)
        if (a == "HEX") a = WindowsPath(WriteFile(dir.file("image.hex"), ":00000001FF\n"));
    Ran run = Orlix(args);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(GetParam().told), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Features, WineOrlixLeavesOut,
    ::testing::Values(
        Missing{"Mqtt",
                {"--tcp", "127.0.0.1:9", "monitor", "--mqtt", "127.0.0.1"},
                "MQTT is not available in this Windows build"},
        Missing{"Runs", {"runs", "list"}, "sampling runs are not available in this Windows build"},
        Missing{"Dialogs", {"dialog", "address"}, "the dialogs are not available"},
        Missing{"IntelHex",
                {"--tcp", "127.0.0.1:9", "flash", "40", "HEX"},
                "Intel HEX and S-record images are not available in this Windows build"}),
    [](const ::testing::TestParamInfo<Missing>& info) { return std::string(info.param.name); });

// The zip holds all that orlix.exe needs: unpacked anywhere, it runs from there alone.
TEST_F(WineOrlix, TheZipRunsWhereItIsUnpacked) {
    TempDir dir;
    const std::string zip = kBuild + "/orlix-" PROGRAM_VERSION "-win64.zip";
    ASSERT_TRUE(fs::exists(zip)) << zip;
    Program unpack(ORLIX_CMAKE, {"-E", "chdir", dir.path(), ORLIX_CMAKE, "-E", "tar", "xf", zip});
    ASSERT_EQ(unpack.wait(60.0), 0) << unpack.output();
    const std::string exe = dir.file("orlix-" PROGRAM_VERSION "-win64/orlix.exe");
    Ran version = Wine(exe, {"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, "orlix " PROGRAM_VERSION "\n");

    SimProcess sim({"--tcp", "0", "--report-interval", "0"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    Ran identify = Wine(exe, {"--tcp", Relay(sim), "identify", "40"});
    EXPECT_EQ(identify.status, 0) << identify.err;
    EXPECT_EQ(identify.out, "472 Przyrząd nieznany\n");
}

} // namespace
