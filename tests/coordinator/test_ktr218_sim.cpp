// The commands against the simulated coordinator (orlix-sim) over a pseudo-terminal, a
// pseudo-terminal that echoes like a two-wire bus, and the TCP relay.

#include "coordinator/ktr218.h"
#include "coordinator/record.h"
#include "orlix/link/config.h"
#include "orlix/link/transport.h"
#include "orlix/services/identify.h"
#include "orlix/services/params.h"
#include "support/sim_link.h"
#include "support/sim_process.h"
#include "support/wire.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A started simulator with the link opened to it.
class SimLink {
  public:
    SimLink(Wire wire, std::vector<std::string> args) {
        // The pty path lies under machine_, which is declared first and so is destroyed after
        // sim_.
        sim_ = std::make_unique<SimProcess>(
            SimWireArgs(wire, (machine_.path() / "com").string(), std::move(args)));
        // error_ holds either the simulator's start error or what OpenSimLink returned; the tests
        // require it to be empty before using the link.
        error_ = sim_->ok() ? OpenSimLink(wire, *sim_) : sim_->error();
    }
    // The link is closed here, before sim_ is destroyed, so it is shut while the simulator still
    // runs.
    ~SimLink() { Orlix_ZamZlacze(); }
    const std::string& error() const { return error_; }

  private:
    TempPrefix machine_;
    std::unique_ptr<SimProcess> sim_;
    std::string error_;
};

// Fetches waiting records until one satisfies want (10 s at most); every record must decode.
bool WaitForRecord(const std::function<bool(const KTR218Record&)>& want) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The deadline is checked only between passes, so one long pass can run past 10 s. An empty
    // queue makes the loop ask again straight away.
    while (std::chrono::steady_clock::now() < deadline) {
        int count = 0;
        // Any failed command or record that does not decode ends the wait with false.
        if (KTR218_GetSizeOfFIFO(40, &count) != 0) return false;
        for (int i = 0; i < count; ++i) {
            char text[KTR218_RECORD_LEN + 1];
            KTR218Record record;
            if (KTR218_GetRecord(40, text) != 0) return false;
            if (KTR218_DecodeRecord(text, &record) != 0) return false;
            if (want(record)) return true;
        }
    }
    return false;
}

class SimTest : public ::testing::TestWithParam<Wire> {};

TEST_P(SimTest, IdentifiesTheCoordinatorAndReadsItsSerialNumber) {
    SimLink link(GetParam(), {"--report-interval", "0"});
    ASSERT_EQ(link.error(), "");
    int type = 0;
    ASSERT_EQ(Orlix_PrzedstawSie(40, &type), 0);
    EXPECT_EQ(type, 472);
    // 472 is 0x1D8, whose low three bits are zero, so masking leaves it unchanged.
    EXPECT_EQ(type & 0xFFF8, 472);
    char serial[9] = "";
    ASSERT_EQ(Orlix_PodNumerSeryjny(40, serial), 0);
    EXPECT_EQ(std::strlen(serial), 8u);
}

TEST_P(SimTest, RecordsDrainTheQueue) {
    SimLink link(GetParam(), {"--report-interval", "0", "--fifo", "5"});
    ASSERT_EQ(link.error(), "");
    int count = -1;
    ASSERT_EQ(KTR218_GetSizeOfFIFO(40, &count), 0);
    ASSERT_EQ(count, 5);
    for (int i = 0; i < count; ++i) {
        char record[KTR218_RECORD_LEN + 1];
        ASSERT_EQ(KTR218_GetRecord(40, record), 0);
        EXPECT_EQ(std::strlen(record), 188u);
        KTR218Record decoded;
        EXPECT_EQ(KTR218_DecodeRecord(record, &decoded), 0) << record;
    }
    ASSERT_EQ(KTR218_GetSizeOfFIFO(40, &count), 0);
    EXPECT_EQ(count, 0);
}

TEST_P(SimTest, PowerAndSetPointShowInLaterRecords) {
    SimLink link(GetParam(), {"--modules", "1", "--report-interval", "0.05"});
    ASSERT_EQ(link.error(), "");
    unsigned module = 0;
    // The first record decoded gives the module's network address.
    ASSERT_TRUE(WaitForRecord([&](const KTR218Record& r) {
        module = r.networkAddress;
        return true;
    }));
    ASSERT_EQ(KTR218_SendSetPowerOnOff(40, static_cast<int>(module), '0'), 0);
    // Records queued before the command still report the old status, so the wait skips them until
    // bit 0 clears.
    EXPECT_TRUE(WaitForRecord([](const KTR218Record& r) { return (r.status & 1) == 0; }));
    ASSERT_EQ(KTR218_SendSetPointDouble(40, static_cast<int>(module), 2.5), 0);
    // 2.5 is exact in single precision, so an exact comparison is fine.
    EXPECT_TRUE(WaitForRecord([](const KTR218Record& r) { return r.setPoint == 2.5f; }));
    ASSERT_EQ(KTR218_SendSetPowerOnOff(40, static_cast<int>(module), '1'), 0);
    EXPECT_TRUE(WaitForRecord([](const KTR218Record& r) { return (r.status & 1) == 1; }));
}

// The same tests run over a plain pty, an echoing pty and the TCP relay.
INSTANTIATE_TEST_SUITE_P(Wires, SimTest, ::testing::Values(Wire::Pty, Wire::PtyEcho, Wire::Tcp),
                         WireParamName());

} // namespace
