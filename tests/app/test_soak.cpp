// Polling under a bad line: lost, corrupted and late replies. Set ORLIX_SOAK_TICKS for a
// longer run (the default keeps it short).
#include "sim_app_fixture.h"

#include <cstdlib>
#include <map>

namespace {

using apptest::SimAppTest;

int SoakTicks() {
    const char* env = std::getenv("ORLIX_SOAK_TICKS");
    int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 12;
}

uint64_t Identity(const DeviceSlot& s) {
    return (uint64_t(s.identityHigh) << 32) | s.identityLow;
}

TEST_F(SimAppTest, SoakNoDamagedRecordReachesAScreenAndPollingGoesOn) {
    Start({"--modules", "6", "--report-interval", "0.5", "--fifo", "30", "--drop-every", "7",
           "--corrupt-every", "5", "--delay-ms", "1", "--seed", "9", "--deterministic"});
    const int ticks = SoakTicks();
    size_t identifications = 0;
    for (int t = 0; t < ticks; ++t) {
        SCOPED_TRACE(t);
        Tick();
        // Every tick talks to the coordinator afresh.
        size_t now = Logged(0x03).size();
        EXPECT_GT(now, identifications);
        identifications = now;

        // What each screen shows must be what one whole record of that module said.
        std::map<uint64_t, std::vector<DecodedRecord>> whole;
        for (const std::string& r : RecordsSent()) {
            DecodedRecord d;
            ASSERT_EQ(Fun_DecodeRecord(r.c_str(), &d), 0);
            whole[d.identity].push_back(d);
        }
        for (int slot = 0; slot < DEVICE_LIST_SIZE && DeviceList[slot].used; ++slot) {
            const auto& records = whole[Identity(DeviceList[slot])];
            ASSERT_FALSE(records.empty()) << slot;
            bool matches = false;
            for (const DecodedRecord& d : records)
                matches = matches || (Value(slot, PREV_NETADDRESS) == d.networkAddress &&
                                      Value(slot, PREV_LEVEL) == std::min<int>(d.level, 100));
            EXPECT_TRUE(matches) << slot;
        }
    }
    EXPECT_EQ(ItemCount(), 6);
    // Faults really happened.
    size_t faults = 0;
    for (const apptest::LoggedCommand& c : Log())
        faults += !c.fault.empty();
    EXPECT_GT(faults, 0u);
}

} // namespace
