// The record service: records built by the coordinator's encoder, handed to the program
// as a poll would, with its real main screen and preview screens, and the station and record
// log behind them.
#include "app/operator.h"
#include "coordinator/record.h"
#include "platform/utility.h"
#include "pumps/record_log.h"
#include "sim_app_fixture.h"
#include "vexa/associations.h"

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>

namespace {

using apptest::ReadAll;
using apptest::SimAppTest;

KTR218Record Sample(uint64_t identity) {
    return {identity, 0x1234, 50, 1, {10.0f, 10.0f, 10.0f, 10.0f}, 0, 10.0f, 21.5f, 3.7f};
}

std::string EscapedForRegex(const std::string& text) {
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

std::string Encode(const KTR218Record& r) {
    char text[KTR218_RECORD_LEN + 1];
    KTR218_EncodeRecord(&r, text);
    return text;
}

class RecordServiceTest : public SimAppTest {
  protected:
    void SetUp() override {
        SimAppTest::SetUp();
        Start({"--modules", "0", "--report-interval", "0"});
    }
};

TEST_F(RecordServiceTest, ModulesAreListedByIdentityAndDamagedRecordsDropped) {
    KTR218Record a = Sample(0x34CD12AB00000001ull);
    Fun_RecivedRecordService(Encode(a).c_str());
    ASSERT_EQ(ItemCount(), 1);
    EXPECT_EQ(ItemLabel(0), "KTR218user SN.:AB12CD34");
    EXPECT_EQ(Value(0, PREV_NETADDRESS), 0x1234);
    EXPECT_DOUBLE_EQ(Value(0, PREV_FLOW), 10.0);

    // A bad digit in a used field drops the whole record: nothing is added or changed.
    KTR218Record other = Sample(0x0000000500000000ull);
    other.networkAddress = 0x0777;
    for (int pos : {4, 21, 51, 58, 90, 121}) {
        std::string damaged = Encode(other);
        damaged[static_cast<size_t>(pos)] = 'G';
        Fun_RecivedRecordService(damaged.c_str());
    }
    EXPECT_EQ(ItemCount(), 1);
    EXPECT_EQ(Value(0, PREV_NETADDRESS), 0x1234);

    // The same serial text, another identity: a module of its own.
    KTR218Record b = Sample(0x34CD12AB00000002ull);
    b.networkAddress = 0x0042;
    Fun_RecivedRecordService(Encode(b).c_str());
    ASSERT_EQ(ItemCount(), 2);
    EXPECT_EQ(ItemLabel(1), "KTR218user SN.:AB12CD34");
    EXPECT_EQ(Value(1, PREV_NETADDRESS), 0x42);

    // A later record of the first module updates its own slot.
    a.readings[3] = 14.0f;
    a.level = 150;
    Fun_RecivedRecordService(Encode(a).c_str());
    EXPECT_EQ(ItemCount(), 2);
    EXPECT_DOUBLE_EQ(Value(0, PREV_FLOW), 11.0);
    EXPECT_EQ(Value(0, PREV_LEVEL), 100);
    EXPECT_EQ(Value(1, PREV_NETADDRESS), 0x42);
}

// Today's file of the record log cannot be written (a folder stands at its place): the main
// screen says so, and says when it is written again.
TEST_F(RecordServiceTest, TheMainScreenTellsWhenTheRecordLogFailsAndWhenItWorksAgain) {
    EXPECT_EQ(Text(MainPanel, MAIN_LOGSTATE), "");
    char name[32];
    RecordLog_FileName(WallClock(), name);
    const std::filesystem::path planted = DataDirPath() / name;
    std::filesystem::create_directories(planted);
    Fun_RecivedRecordService(Encode(Sample(0x34CD12AB00000001ull)).c_str());
    ASSERT_EQ(ItemCount(), 1); // the screens go on without the log
    const std::string clock = "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]";
    EXPECT_TRUE(std::regex_match(Text(MainPanel, MAIN_LOGSTATE),
                                 std::regex("Record log: cannot write " +
                                            EscapedForRegex(planted.string()) + " since " + clock)))
        << Text(MainPanel, MAIN_LOGSTATE);

    std::filesystem::remove(planted);
    Tick(); // the file is tried again after a tick
    Fun_RecivedRecordService(Encode(Sample(0x34CD12AB00000001ull)).c_str());
    EXPECT_TRUE(
        std::regex_match(Text(MainPanel, MAIN_LOGSTATE),
                         std::regex("Record log: writing " + EscapedForRegex(planted.string()) +
                                    " again since " + clock)))
        << Text(MainPanel, MAIN_LOGSTATE);
    Fun_CloseOperator();
    const std::string log = ReadAll(planted);
    EXPECT_EQ(log.rfind(RecordLog_Header(), 0), 0u);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
}

// The station behind the screens holds what they show: one module per identity, named once.
TEST_F(RecordServiceTest, TheScreensShowWhatTheStationHolds) {
    Vexa_AddSerialNumberAssociation("AB12CD34", "Hall A", "Pump at the east wall");
    Fun_RecivedRecordService(Encode(Sample(0x34CD12AB00000001ull)).c_str());
    Fun_RecivedRecordService(Encode(Sample(0x34CD12AB00000002ull)).c_str());
    const Station& station = Fun_Station();
    ASSERT_EQ(station.count(), 2);
    for (int slot = 0; slot < 2; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(ItemLabel(slot), station.module(slot).name);
        EXPECT_EQ(Text(DeviceList[slot].previewPanel, PREV_NAME), station.module(slot).name);
        EXPECT_EQ(Text(DeviceList[slot].previewPanel, PREV_SHORTCOMMENT),
                  station.module(slot).comment);
        EXPECT_STREQ(DeviceList[slot].serialText, station.module(slot).serial);
    }
    EXPECT_EQ(ItemLabel(1), "Pump at the east wall");
    EXPECT_EQ(station.module(1).key, "AB12CD34-34CD12AB00000002");
}

} // namespace
