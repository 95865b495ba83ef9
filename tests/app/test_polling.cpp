/*
 * Drives the program against a simulated coordinator through SimAppTest: each test calls Start
 * with simulator options, runs one or more Tick polls, then checks the commands logged per code,
 * the records the simulator sent, the device list on the main screen and each slot's preview
 * panel. Records are decoded with Fun_DecodeRecord, so the expectations follow whatever the seeded
 * simulator produced rather than fixed values. DeviceList, MainPanel and the preview panels are
 * the program's own state, read directly after each tick.
 */
#include "app/operator.h"
#include "sim_app_fixture.h"
#include "vexa/associations.h"
#include "window_beat.h"

#include <QCoreApplication>
#include <QListWidget>

namespace {

using apptest::SimAppTest;

// Used wherever a test passes a seed, so the same option spelling reaches both ListSerials and
// Start.
const char* kSeed = "--seed";

TEST_F(SimAppTest, MainScreenShowsTitleAndCoordinatorSerialNumber) {
    Start({"--modules", "1", "--report-interval", "0"});
    char title[256] = "";
    GetPanelAttribute(MainPanel, ATTR_TITLE, title, sizeof title);
    EXPECT_STREQ(title, "User program for ZigBee Coordinator of Sampling Pump Module, model "
                        "KTR218, software version:1.01");
    char serial[32] = "";
    GetCtrlVal(MainPanel, MAIN_SERIAL, serial, sizeof serial);
    EXPECT_STREQ(serial, "KTR21801");
    int dimmed = -1;
    GetCtrlAttribute(MainPanel, MAIN_SERIAL, ATTR_DIMMED, &dimmed);
    EXPECT_EQ(dimmed, 0);
    // The main panel is already shown after Start alone, before any Tick.
    EXPECT_EQ(Visible(MainPanel), 1);
}

TEST_F(SimAppTest, SilentCoordinatorDimsTheSerialNumberAfterFiveAttempts) {
    // With "never-answered" the serial ends dimmed after exactly five 0x06 commands, and the main
    // screen still shows.
    Start({"--modules", "1", "--report-interval", "0", "--fail", "never-answered"});
    int dimmed = -1;
    GetCtrlAttribute(MainPanel, MAIN_SERIAL, ATTR_DIMMED, &dimmed);
    EXPECT_EQ(dimmed, 1);
    EXPECT_EQ(Logged(0x06).size(), 5u);
    EXPECT_EQ(Visible(MainPanel), 1);
}

TEST_F(SimAppTest, ATickListsEveryModuleInOrderAndFillsItsScreen) {
    // ListSerials runs the seeded simulator once to learn the serials, so an association can be
    // added for the second module before the real Start reuses seed 11.
    std::vector<std::string> serials = ListSerials({"--modules", "3", "--seed", "11"});
    ASSERT_EQ(serials.size(), 3u);
    Vexa_AddSerialNumberAssociation(serials[1].c_str(), "Hall B", "Pump at the north door");
    // "--fifo 6" with three modules gives two records each; the checks below take records[slot]
    // and records[slot + 3] as the same module's first and second record.
    Start({"--modules", "3", kSeed, "11", "--deterministic", "--report-interval", "0", "--fifo",
           "6"});
    Tick();

    std::vector<std::string> records = RecordsSent();
    ASSERT_EQ(records.size(), 6u); // the whole queue in one tick
    ASSERT_EQ(ItemCount(), 3);
    for (int slot = 0; slot < 3; ++slot) {
        SCOPED_TRACE(slot);
        DecodedRecord first, last;
        ASSERT_EQ(Fun_DecodeRecord(records[slot].c_str(), &first), 0);
        ASSERT_EQ(Fun_DecodeRecord(records[slot + 3].c_str(), &last), 0);
        EXPECT_EQ(first.identity, last.identity); // a second record updates the same slot
        EXPECT_TRUE(DeviceList[slot].used);
        EXPECT_EQ((uint64_t(DeviceList[slot].identityHigh) << 32) | DeviceList[slot].identityLow,
                  first.identity);
        int value = -1;
        // Each item's value equals its slot index, so the list order is the order in which modules
        // first arrived.
        GetValueFromIndex(MainPanel, MAIN_DEVICELIST, slot, &value);
        EXPECT_EQ(value, slot);
        int checked = -1;
        IsListItemChecked(MainPanel, MAIN_DEVICELIST, slot, &checked);
        // A new item starts unchecked and its preview panel hidden, yet that panel's controls are
        // filled from the second record.
        EXPECT_EQ(checked, 0);
        EXPECT_EQ(Visible(DeviceList[slot].previewPanel), 0);
        EXPECT_EQ(Value(slot, PREV_NETADDRESS), last.networkAddress);
        // The level is shown capped at 100: a record with level 150 shows 100.
        EXPECT_EQ(Value(slot, PREV_LEVEL), std::min<int>(last.level, 100));
        // Flow, set point and aux are compared only when status bit 0 is set; the second set-point
        // display is the set point times 3.6, e.g. 2.5 gives 9.0.
        if (last.status & 1) {
            EXPECT_FLOAT_EQ(Value(slot, PREV_FLOW), last.flowRate);
            EXPECT_FLOAT_EQ(Value(slot, PREV_SETPOINT2), last.setPoint * 3.6);
            EXPECT_FLOAT_EQ(Value(slot, PREV_AUX1), last.aux1);
        }
    }
    // Modules without an association are labelled "KTR218user SN.:" plus their serial; the
    // associated second module shows its long text and its short comment "Hall B", while the
    // others show "-".
    EXPECT_EQ(ItemLabel(0), "KTR218user SN.:" + serials[0]);
    EXPECT_EQ(ItemLabel(1), "Pump at the north door");
    EXPECT_EQ(ItemLabel(2), "KTR218user SN.:" + serials[2]);
    char text[300] = "";
    GetCtrlVal(DeviceList[1].previewPanel, PREV_SHORTCOMMENT, text, sizeof text);
    EXPECT_STREQ(text, "Hall B");
    GetCtrlVal(DeviceList[0].previewPanel, PREV_SHORTCOMMENT, text, sizeof text);
    EXPECT_STREQ(text, "-");
    GetCtrlVal(DeviceList[0].previewPanel, PREV_NAME, text, sizeof text);
    EXPECT_EQ(text, "KTR218user SN.:" + serials[0]);
}

TEST_F(SimAppTest, EmptyQueueEndsTheTickAfterTheSizeRequest) {
    Start({"--modules", "2", "--report-interval", "0"});
    Tick();
    // With nothing queued, one 0x03 and one 0x81 are logged and no 0x82 follows, so the tick stops
    // after the 0x81 reply.
    EXPECT_EQ(Logged(0x03).size(), 1u);
    EXPECT_EQ(Logged(0x81).size(), 1u);
    EXPECT_EQ(Logged(0x82).size(), 0u);
    EXPECT_EQ(ItemCount(), 0);
}

TEST_F(SimAppTest, OnlyKtr218CoordinatorsArePolled) {
    struct {
        const char* typeCode;
        size_t sizeRequests;
    } cases[] = {{"0x01DB", 1}, {"0x01E0", 0}, {"0x01D0", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeCode);
        Start({"--modules", "1", "--report-interval", "0", "--type-code", c.typeCode});
        Tick();
        EXPECT_EQ(Logged(0x03).size(), 1u);
        EXPECT_EQ(Logged(0x81).size(), c.sizeRequests);
        // TearDown and SetUp are called by hand so each case gets a fresh program and simulator
        // inside one test; the framework still calls TearDown once more at the end.
        TearDown();
        SetUp();
    }
}

TEST_F(SimAppTest, SilentCoordinatorCostsFiveIdentificationAttempts) {
    Start({"--modules", "1", "--report-interval", "0", "--fifo", "1", "--fail", "never-answered"});
    Tick();
    // A silent coordinator costs five 0x03 attempts, leads to no 0x81 and raises no popup.
    EXPECT_EQ(Logged(0x03).size(), 5u);
    EXPECT_EQ(Logged(0x81).size(), 0u);
    EXPECT_TRUE(apptest::Popups().empty()); // polling never shows a message
}

TEST_F(SimAppTest, LostRepliesAreRetriedAndNoDamagedRecordIsShown) {
    // Every third reply lost, every fifth corrupted: each step is tried again, a record
    // whose reply was lost is gone (the coordinator already handed it out).
    Start({"--modules", "4", "--report-interval", "0", "--fifo", "40", "--drop-every", "3",
           "--corrupt-every", "5", kSeed, "3", "--deterministic"});
    // Forty records over three ticks with lost and damaged replies: the number of records sent is
    // not fixed, only required to be positive.
    for (int i = 0; i < 3; ++i)
        Tick();
    std::vector<std::string> good = RecordsSent();
    ASSERT_GT(good.size(), 0u);
    ASSERT_EQ(ItemCount(), 4);
    // Every value on screen comes from a record that arrived whole.
    for (int slot = 0; slot < 4; ++slot) {
        bool found = false;
        for (const std::string& r : good) {
            DecodedRecord d;
            Fun_DecodeRecord(r.c_str(), &d);
            // A slot passes only when a single record matches both its identity and its shown
            // network address.
            found = found || (d.identity == ((uint64_t(DeviceList[slot].identityHigh) << 32) |
                                             DeviceList[slot].identityLow) &&
                              Value(slot, PREV_NETADDRESS) == d.networkAddress);
        }
        EXPECT_TRUE(found) << slot;
    }
}

TEST_F(SimAppTest, ModulesBeyondTheTwentiethAreDropped) {
    // 23 modules and 46 records, two each: DEVICE_LIST_SIZE slots fill, the last three modules
    // find no free position, and Fun_FindFirstFreePositionOnDeviceList returns -1.
    Start({"--modules", "23", "--report-interval", "0", "--fifo", "46"});
    Tick();
    EXPECT_EQ(ItemCount(), DEVICE_LIST_SIZE);
    EXPECT_EQ(Fun_FindFirstFreePositionOnDeviceList(), -1);
    for (int slot = 0; slot < DEVICE_LIST_SIZE; ++slot) {
        EXPECT_TRUE(DeviceList[slot].used);
        EXPECT_GT(DeviceList[slot].previewPanel, 0);
    }
    // The twenty listed modules keep being updated by their second records.
    std::vector<std::string> records = RecordsSent();
    ASSERT_EQ(records.size(), 46u);
    DecodedRecord d;
    // The test takes records[23] as slot 0's second record, the first 23 being one per module, so
    // slot 0 must show its address.
    ASSERT_EQ(Fun_DecodeRecord(records[23].c_str(), &d), 0);
    EXPECT_EQ(Value(0, PREV_NETADDRESS), d.networkAddress);
}

TEST_F(SimAppTest, CheckMarksShowAndHidePreviewScreens) {
    Start({"--modules", "3", "--report-interval", "0", "--fifo", "3"});
    Tick();
    auto* list = qobject_cast<QListWidget*>(CtrlWidget(MainPanel, MAIN_DEVICELIST));
    ASSERT_NE(list, nullptr);
    // setCheckState changes the item as a user's click would; processEvents lets the program's
    // handler run before the checks.
    list->item(1)->setCheckState(Qt::Checked); // the user's check mark
    QCoreApplication::processEvents();
    EXPECT_EQ(Visible(DeviceList[1].previewPanel), 1);
    EXPECT_EQ(Visible(DeviceList[0].previewPanel), 0);
    list->item(2)->setCheckState(Qt::Checked);
    // Unchecking item 1 hides its panel in the same pass that checking item 2 shows its own.
    list->item(1)->setCheckState(Qt::Unchecked);
    QCoreApplication::processEvents();
    EXPECT_EQ(Visible(DeviceList[1].previewPanel), 0);
    EXPECT_EQ(Visible(DeviceList[2].previewPanel), 1);
}

// A hidden screen is written once at the end of a drain, not per record; checked in the middle
// of one, it shows its module's latest record at once.
TEST_F(SimAppTest, AScreenCheckedDuringADrainShowsTheLatestRecord) {
    // 3000 records for one module keep the drain going long enough for event-loop passes during
    // it; seed 5 fixes the records.
    Start({"--modules", "1", "--report-interval", "0", "--fifo", "3000", kSeed, "5"});
    auto* list = qobject_cast<QListWidget*>(CtrlWidget(MainPanel, MAIN_DEVICELIST));
    ASSERT_NE(list, nullptr);
    bool checked = false;
    KTR218Record latest{};
    double shownAddress = -1, shownLevel = -1;
    // The callback acts at most once, and only while Fun_InPollingTick is true and the list
    // already has an item; the ASSERT below fails if it never did.
    WindowBeat beat([&] {
        if (checked || !Fun_InPollingTick() || list->count() == 0) return;
        checked = true;
        list->item(0)->setCheckState(Qt::Checked); // the user's check mark
        // latest is the station's last record for module 0 at the moment of the check; the screen
        // must already show its address and capped level, not an older record's.
        latest = Fun_Station().state(0).last;
        shownAddress = Value(0, PREV_NETADDRESS);
        shownLevel = Value(0, PREV_LEVEL);
    });
    beat.begin();
    Tick();
    beat.end();
    ASSERT_TRUE(checked) << "no pass of the event loop during the drain";
    EXPECT_EQ(Visible(DeviceList[0].previewPanel), 1);
    EXPECT_EQ(shownAddress, latest.networkAddress);
    EXPECT_EQ(shownLevel, std::min<int>(latest.level, 100));
}

} // namespace
