/*
 * Checks the preview screen each listed module gets: PreviewTest starts a simulator with three
 * modules and one record each, ticks once, then either feeds values straight into
 * Fun_AddValuesToPrevScr or drives the widgets with QTest, and checks what is shown, dimmed,
 * hidden or sent. Commands sent back to the coordinator are checked by code through Logged, and
 * messages through Popups. Focus makes one control the active one, so tests can check that an
 * update leaves a focused control alone.
 */
#include "sim_app_fixture.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFont>
#include <QListWidget>
#include <QScreen>
#include <QTest>

namespace {

using apptest::Popups;
using apptest::SimAppTest;

// The eight value displays that a pump-off status dims and a pump-on status undims; level, power
// and network address are not among them.
const int kValueControls[] = {PREV_FLOW,      PREV_FLOW2,     PREV_FLOW3, PREV_SETPOINT,
                              PREV_SETPOINT2, PREV_SETPOINT3, PREV_AUX1,  PREV_AUX2};

class PreviewTest : public SimAppTest {
  protected:
    // Three modules listed, each with its preview screen.
    void StartListed(std::vector<std::string> faults = {}) {
        std::vector<std::string> options = {"--modules", "3",      "--report-interval",
                                            "0",         "--fifo", "3"};
        // Fault options are appended after the defaults.
        options.insert(options.end(), faults.begin(), faults.end());
        Start(options);
        Tick();
        // Three items mean the single tick took one record per module.
        ASSERT_EQ(ItemCount(), 3);
    }
    int Panel(int slot) { return DeviceList[slot].previewPanel; }
    void Focus(int slot, int control) {
        QWidget* w = PanelWidget(Panel(slot));
        // The panel is shown and its window made active before SetActiveCtrl; processEvents lets
        // Qt apply the focus before GetActiveCtrl is checked.
        DisplayPanel(Panel(slot));
        w->activateWindow();
        QApplication::setActiveWindow(w);
        SetActiveCtrl(Panel(slot), control);
        QCoreApplication::processEvents();
        ASSERT_EQ(GetActiveCtrl(Panel(slot)), control);
    }
};

TEST_F(PreviewTest, PumpOnShowsValuesAndLimitsTheLevel) {
    StartListed();
    // As the checks read the arguments: slot 0, status 1, address 0x0102, flow 10, set point 2.5,
    // aux values 21 and 3.5, level 150.
    Fun_AddValuesToPrevScr(0, 1, 0x0102, 10.0f, 2.5f, 21.0f, 3.5f, 150);
    EXPECT_EQ(Value(0, PREV_POWER), 1);
    for (int c : kValueControls)
        EXPECT_EQ(Dimmed(0, c), 0) << c;
    EXPECT_DOUBLE_EQ(Value(0, PREV_FLOW), 10.0);
    // Derived displays: 10 * 3.6 = 36, 10 * 1.293e-6 = 1.293e-5, 2.5 * 3.6 = 9; level 150 is
    // capped to 100.
    EXPECT_DOUBLE_EQ(Value(0, PREV_FLOW2), 36.0);
    EXPECT_NEAR(Value(0, PREV_FLOW3), 0.00001293, 1e-12);
    EXPECT_DOUBLE_EQ(Value(0, PREV_SETPOINT), 2.5);
    EXPECT_DOUBLE_EQ(Value(0, PREV_SETPOINT2), 9.0);
    EXPECT_NEAR(Value(0, PREV_SETPOINT3), 2.5 * 1.293e-6, 1e-13);
    EXPECT_DOUBLE_EQ(Value(0, PREV_AUX1), 21.0);
    EXPECT_DOUBLE_EQ(Value(0, PREV_AUX2), 3.5);
    EXPECT_EQ(Value(0, PREV_LEVEL), 100);
    EXPECT_EQ(Value(0, PREV_NETADDRESS), 0x0102);
}

// Numbers skip text shaping; a module's name and comment (any script) keep it.
TEST_F(PreviewTest, OnlyTheDisplaysOfNumbersSkipTextShaping) {
    StartListed();
    // A control counts as shaped unless its font's style strategy includes PreferNoShaping.
    auto shaped = [&](int control) {
        return !(CtrlWidget(Panel(0), control)->font().styleStrategy() & QFont::PreferNoShaping);
    };
    for (int c : {PREV_FLOW, PREV_AUX1, PREV_VOLUME, PREV_LEVEL})
        EXPECT_FALSE(shaped(c)) << c;
    for (int c : {PREV_NAME, PREV_SHORTCOMMENT})
        EXPECT_TRUE(shaped(c)) << c;
}

TEST_F(PreviewTest, PumpOffDimsTheValuesAndKeepsThem) {
    StartListed();
    Fun_AddValuesToPrevScr(1, 1, 7, 10.0f, 2.5f, 21.0f, 3.5f, 40);
    Fun_AddValuesToPrevScr(1, 2, 7, 99.0f, 99.0f, 99.0f, 99.0f, 41); // bit 0 clear
    // After status 2, power shows 0 and the eight displays dim while keeping the first call's
    // values, yet the level still follows to 41.
    EXPECT_EQ(Value(1, PREV_POWER), 0);
    for (int c : kValueControls)
        EXPECT_EQ(Dimmed(1, c), 1) << c;
    EXPECT_DOUBLE_EQ(Value(1, PREV_FLOW), 10.0);
    EXPECT_DOUBLE_EQ(Value(1, PREV_SETPOINT), 2.5);
    EXPECT_EQ(Value(1, PREV_LEVEL), 41);
}

TEST_F(PreviewTest, ControlsWithTheFocusAreNotOverwritten) {
    StartListed();
    Fun_AddValuesToPrevScr(0, 1, 7, 10.0f, 2.5f, 21.0f, 3.5f, 40);
    Focus(0, PREV_SETPOINT);
    Fun_AddValuesToPrevScr(0, 1, 7, 12.0f, 4.0f, 22.0f, 3.6f, 50);
    // With the set point focused, the update skips only that control: the second set-point display
    // already follows the new set point, 4.0 * 3.6 = 14.4.
    EXPECT_DOUBLE_EQ(Value(0, PREV_SETPOINT), 2.5);   // being edited
    EXPECT_DOUBLE_EQ(Value(0, PREV_SETPOINT2), 14.4); // derived displays still follow
    EXPECT_DOUBLE_EQ(Value(0, PREV_FLOW), 12.0);
    EXPECT_EQ(Value(0, PREV_LEVEL), 50);

    Focus(0, PREV_POWER);
    Fun_AddValuesToPrevScr(0, 0, 7, 12.0f, 4.0f, 22.0f, 3.6f, 50);
    // The focused power switch keeps showing 1 though status 0 arrives, while the value displays
    // still dim.
    EXPECT_EQ(Value(0, PREV_POWER), 1);
    EXPECT_EQ(Dimmed(0, PREV_FLOW), 1);
    Fun_AddValuesToPrevScr(0, 1, 7, 12.0f, 4.0f, 22.0f, 3.6f, 50);
    // With the focus now on the power switch, the set point takes the new 4.0.
    EXPECT_DOUBLE_EQ(Value(0, PREV_SETPOINT), 4.0); // the focus has moved on
}

TEST_F(PreviewTest, HideControlHidesTheScreenAndClearsOnlyItsCheckMark) {
    StartListed();
    auto* list = qobject_cast<QListWidget*>(CtrlWidget(MainPanel, MAIN_DEVICELIST));
    list->item(0)->setCheckState(Qt::Checked);
    list->item(2)->setCheckState(Qt::Checked);
    QCoreApplication::processEvents();
    ASSERT_EQ(Visible(Panel(2)), 1);
    // Clicking Hide on panel 2 hides it and unchecks item 2 only; item 0 stays checked and its
    // panel shown.
    QTest::mouseClick(CtrlWidget(Panel(2), PREV_HIDE), Qt::LeftButton);
    EXPECT_EQ(Visible(Panel(2)), 0);
    int checked = -1;
    IsListItemChecked(MainPanel, MAIN_DEVICELIST, 2, &checked);
    EXPECT_EQ(checked, 0);
    IsListItemChecked(MainPanel, MAIN_DEVICELIST, 0, &checked);
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(Visible(Panel(0)), 1);
}

// Escape on a preview screen does what its Hide button does, wherever the focus is.
TEST_F(PreviewTest, EscapeHidesTheScreenAsTheHideControlDoes) {
    StartListed();
    auto* list = qobject_cast<QListWidget*>(CtrlWidget(MainPanel, MAIN_DEVICELIST));
    list->item(0)->setCheckState(Qt::Checked);
    list->item(2)->setCheckState(Qt::Checked);
    QCoreApplication::processEvents();
    ASSERT_EQ(Visible(Panel(2)), 1);
    // Return on the set-point entry leaves the screen open; Escape from the same control hides it
    // and unchecks its item.
    QTest::keyClick(CtrlWidget(Panel(2), PREV_SETPOINT), Qt::Key_Return); // not a key of the screen
    EXPECT_EQ(Visible(Panel(2)), 1);
    QTest::keyClick(CtrlWidget(Panel(2), PREV_SETPOINT), Qt::Key_Escape);
    EXPECT_EQ(Visible(Panel(2)), 0);
    int checked = -1;
    IsListItemChecked(MainPanel, MAIN_DEVICELIST, 2, &checked);
    EXPECT_EQ(checked, 0);
    EXPECT_EQ(Visible(Panel(0)), 1);
}

// A preview opens within the screen and fits a small one with its Hide button and its note of
// old values in view; its title names its module.
TEST_F(PreviewTest, FitsSmallScreensWithItsHideButtonInViewAndNamesItsModule) {
    StartListed();
    QWidget* w = PanelWidget(Panel(1));
    // The title is the list item's label followed by " — Pump module".
    EXPECT_EQ(w->windowTitle().toStdString(), ItemLabel(1) + " — Pump module");
    DisplayPanel(Panel(1));
    QCoreApplication::processEvents();
    // Before any resize, the shown window fits the available height of its screen.
    EXPECT_LE(w->height(), w->screen()->availableGeometry().height());
    const QSize sizes[] = {{1024, 700}, {640, 480}};
    for (const QSize& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        // At both sizes the window must take exactly that size and keep Hide and the old-values
        // note inside its rectangle and visible, so 640x480 must stay within what the layout
        // accepts.
        w->resize(size);
        QCoreApplication::processEvents();
        EXPECT_EQ(w->size(), size);
        for (int control : {PREV_HIDE, PREV_LASTREPORT}) {
            QWidget* c = CtrlWidget(Panel(1), control);
            const QRect at(c->mapTo(w, QPoint(0, 0)), c->size());
            EXPECT_TRUE(w->rect().contains(at)) << control;
            EXPECT_TRUE(c->isVisibleTo(w)) << control;
        }
    }
}

TEST_F(PreviewTest, PowerSwitchSendsTheStateCharacterToTheModule) {
    StartListed();
    DisplayPanel(Panel(1));
    auto* power = qobject_cast<QAbstractButton*>(CtrlWidget(Panel(1), PREV_POWER));
    ASSERT_NE(power, nullptr);
    int module = static_cast<int>(Value(1, PREV_NETADDRESS));
    // Clicked at x = 8, mid height; one 0x83 command must follow, its fields Hex4 of the module
    // address then "0", with no popup.
    QTest::mouseClick(power, Qt::LeftButton, {}, QPoint(8, power->height() / 2)); // on -> off
    std::vector<apptest::LoggedCommand> sent = Logged(0x83);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].fields, Hex4(module) + "0");
    EXPECT_TRUE(Popups().empty());
}

TEST_F(PreviewTest, SetPointEntrySendsTheSinglePrecisionValue) {
    StartListed();
    DisplayPanel(Panel(0));
    auto* entry = qobject_cast<QDoubleSpinBox*>(CtrlWidget(Panel(0), PREV_SETPOINT));
    ASSERT_NE(entry, nullptr);
    int module = static_cast<int>(Value(0, PREV_NETADDRESS));
    entry->setFocus();
    entry->selectAll();
    QTest::keyClicks(entry, "1.5");
    // Typing 1.5 and Return commits once; the 0x86 fields end in 3FC00000, the IEEE 754
    // single-precision bits of 1.5 (sign 0, exponent 127, fraction .5).
    QTest::keyClick(entry, Qt::Key_Return);
    std::vector<apptest::LoggedCommand> sent = Logged(0x86);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].fields, Hex4(module) + "3FC00000");
}

TEST_F(PreviewTest, OnlyMissingRepliesAreRetried) {
    struct {
        std::vector<std::string> fault;
        size_t attempts;
    } cases[] = {
        {{"--fail", "never-answered:0x86"}, 5}, // no reply: five attempts, then the message
        {{"--status-for", "0x86:7"}, 1},        // the coordinator's status: one attempt
        {{"--status-for", "0x86:3"}, 1},        // a status of 3 is an answer too, no silence
        {{"--corrupt-every", "1"}, 5},          // a bad reply counts as none
    };
    // Every case ends in exactly one error popup; a missing or corrupted reply costs five 0x86
    // attempts, while a status reply, 7 or 3, counts as an answer and costs one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault[0] + " " + c.fault[1]);
        // The module's address comes from a first run; the same seed gives the same module.
        Start({"--modules", "1", "--report-interval", "0", "--fifo", "1"});
        Tick();
        ASSERT_EQ(ItemCount(), 1);
        const int module = static_cast<int>(Value(0, PREV_NETADDRESS));
        // The first simulator is dropped and Orlix_ZamZlacze called before a new SimProcess opens
        // its own pty and log, named with runs so no earlier run's files are reused.
        sim.reset(); // a fresh simulator with the fault, on the same link
        Orlix_ZamZlacze();
        std::vector<std::string> options = {"--modules", "1", "--report-interval", "0"};
        options.insert(options.end(), c.fault.begin(), c.fault.end());
        ++runs;
        std::string n = std::to_string(runs);
        options.insert(options.end(),
                       {"--pty", dir.file("com" + n), "--log", dir.file("sim" + n + ".log")});
        sim = std::make_unique<SimProcess>(options);
        ASSERT_TRUE(sim->ok());
        SimLinkOptions link;
        link.timeout = 0.1;
        link.com = 1;
        ASSERT_EQ(OpenSimLink(Wire::Pty, *sim, link), "");
        // The callback is handed this separately loaded panel, on which the module's address and
        // set point 3.0 are set first.
        int panel = LoadPanel(0, PanelFilePath, PANEL_PREVIEW);
        SetCtrlVal(panel, PREV_NETADDRESS, module);
        SetCtrlVal(panel, PREV_SETPOINT, 3.0);
        // Popups from the first run are cleared so that only this commit's popup is counted.
        Popups().clear();
        ClbkFun_PrevScr_FlowRateSP(panel, PREV_SETPOINT, EVENT_COMMIT, nullptr, 0, 0);
        EXPECT_EQ(Logged(0x86).size(), c.attempts);
        ASSERT_EQ(Popups().size(), 1u);
        EXPECT_EQ(Popups()[0].title, "Error occured.");
        EXPECT_EQ(Popups()[0].text, "Change of settings not succesfull.");
        DiscardPanel(panel);
        // As in the polling tests, TearDown and SetUp by hand give each case a fresh program and
        // simulator.
        TearDown();
        SetUp();
    }
}

TEST_F(PreviewTest, TimeSourceSelectorSetsTheTimeSource) {
    StartListed();
    TimeSource = 0;
    // SetCtrlVal alone raises no commit, so TimeSource changes only when the callback runs with
    // EVENT_COMMIT.
    SetCtrlVal(MainPanel, MAIN_TIMESOURCE, 1);
    EXPECT_EQ(TimeSource, 0); // set by the program: no commit
    ClbkFun_TimeSource(MainPanel, MAIN_TIMESOURCE, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(TimeSource, 1);
}

} // namespace
