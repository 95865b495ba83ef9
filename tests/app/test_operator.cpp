// The operator's view against orlix-sim: a module that falls silent turns stale, a module whose
// flow drifts raises the flow alarm, the charts get a point a tick, the volume adds up and is
// reset, and the main screen counts the link's exchanges. Marks, texts and the record log.
#include "sim_app_fixture.h"

#include "app/operator.h"
#include "orlix/link/counters.h"
#include "platform/utility.h"
#include "pumps/record_log.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QTest>

#include <filesystem>
#include <regex>

namespace {

using apptest::ReadAll;
using apptest::SimAppTest;

// Adds two helpers to SimAppTest: one reads an attribute of a device-list item, the other reads
// today's record log.
class OperatorTest : public SimAppTest {
  protected:
    int ItemAttribute(int index, int attribute) {
        // -2 stays if the getter writes nothing. It differs from the -1 that an item with no
        // colour of its own gives in these tests.
        int v = -2;
        GetListItemAttribute(MainPanel, MAIN_DEVICELIST, index, attribute, &v);
        return v;
    }
    std::string TodaysLog() {
        char name[32];
        // The name is built from WallClock() at the moment of the call.
        RecordLog_FileName(WallClock(), name);
        return ReadAll(DataDirPath() / name);
    }
};

// The stale time is set through the settings panel of the main screen, and kept in its file.
TEST_F(OperatorTest, AModuleThatFallsSilentTurnsStaleInTheListOnItsScreenAndInTheLog) {
    // The settings panel is opened through the main screen's callback, then the stale time is set
    // to 1 s and OK is committed. The value must then appear in the operator settings and in the
    // operator file.
    Start({"--modules", "2", "--report-interval", "0.2", "--silent-module", "2:1"});
    CbkFun_OperatorSettings(MainPanel, MAIN_SETTINGS, EVENT_COMMIT, nullptr, 0, 0);
    const int settings = Fun_OperatorSettingsPanel();
    ASSERT_GT(settings, 0) << GetPanelLoadError();
    SetCtrlVal(settings, SET_STALE, 1.0);
    ClbkFun_OperatorSettingsOk(settings, SET_OK, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(Fun_OperatorSettings().pumps.staleAfterSeconds, 1.0);
    EXPECT_NE(ReadAll(DataDirPath() / KTR218_OPERATOR_FILE_NAME).find("#StaleAfterSeconds 1\n"),
              std::string::npos);

    // Both modules must be listed before slot 1 is watched.
    ASSERT_TRUE(TickUntil([&] { return ItemCount() == 2; }, 5.0));
    const int silent = DeviceList[1].previewPanel;
    // The silent module's last-report text turns into this form, while the reporting module's text
    // stays empty.
    const std::regex old("no report since \\d\\d:\\d\\d:\\d\\d");
    ASSERT_TRUE(
        TickUntil([&] { return std::regex_match(Text(silent, PREV_LASTREPORT), old); }, 10.0))
        << Text(silent, PREV_LASTREPORT);
    // A stale item is drawn grey; the item that still reports keeps -1, no colour of its own.
    EXPECT_EQ(ItemAttribute(1, ATTR_TEXT_COLOR), 0x808080);
    EXPECT_EQ(ItemAttribute(0, ATTR_TEXT_COLOR), -1);
    EXPECT_EQ(Text(DeviceList[0].previewPanel, PREV_LASTREPORT), "");
    // Turning stale does not change the item's label.
    EXPECT_EQ(ItemLabel(1), std::string("KTR218user SN.:") + DeviceList[1].serialText);

    const std::string log = TodaysLog();
    // rfind at position 0 checks that the log starts with the header.
    EXPECT_EQ(log.rfind(RecordLog_Header(), 0), 0u);
    // The serial is written quoted as ="serial" inside the CSV field, and a stale line for module
    // 1 is followed by its label field.
    EXPECT_NE(log.find(std::string(",\"stale\",\"=\"\"") + DeviceList[1].serialText +
                       "\"\"\",\"KTR218user SN.:"),
              std::string::npos);
    EXPECT_NE(log.find(std::string(",\"record\",\"=\"\"") + DeviceList[0].serialText),
              std::string::npos);
    EXPECT_TRUE(apptest::Popups().empty());
}

// Enter in the settings panel is OK (with the value being typed), Escape is Cancel.
TEST_F(OperatorTest, TheSettingsPanelTakesEnterAsOkAndEscapeAsCancel) {
    // Escape must leave the stale time at its starting 60 and write no operator file. Enter must
    // take the typed 7, not yet committed by the spin box, and write the file. Escape runs first,
    // so the file's absence is checked before Enter creates it.
    Start({"--modules", "1", "--report-interval", "0.1"});
    const std::string file = (DataDirPath() / KTR218_OPERATOR_FILE_NAME).string();
    struct {
        Qt::Key key;
        double stale;
    } cases[] = {{Qt::Key_Escape, 60}, {Qt::Key_Return, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key == Qt::Key_Escape ? "Escape" : "Enter");
        CbkFun_OperatorSettings(MainPanel, MAIN_SETTINGS, EVENT_COMMIT, nullptr, 0, 0);
        const int settings = Fun_OperatorSettingsPanel();
        ASSERT_GT(settings, 0) << GetPanelLoadError();
        ASSERT_EQ(Visible(settings), 1);
        auto* stale = qobject_cast<QDoubleSpinBox*>(CtrlWidget(settings, SET_STALE));
        // The panel must be the active window and the spin box focused for the simulated keys to
        // reach it.
        QApplication::setActiveWindow(PanelWidget(settings));
        stale->setFocus();
        // Selecting everything makes the typed 7 replace the current value instead of being added
        // to it.
        stale->selectAll();
        QTest::keyClicks(stale, "7");
        QTest::keyClick(stale, c.key);
        EXPECT_EQ(Visible(settings), 0);
        EXPECT_EQ(Fun_OperatorSettings().pumps.staleAfterSeconds, c.stale);
        EXPECT_EQ(std::filesystem::exists(file), c.key != Qt::Key_Escape);
    }
    EXPECT_TRUE(apptest::Popups().empty());
}

TEST_F(OperatorTest, AFlowThatDriftsOffItsSetPointRaisesTheAlarm) {
    Start({"--modules", "2", "--report-interval", "0.1", "--drift-module", "1"});
    OperatorSettings s;
    // Only the alarm hold is shortened, to 0.5 s, so the drift raises the alarm within the wait.
    s.pumps.alarmHoldSeconds = 0.5;
    ASSERT_EQ(Fun_ApplyOperatorSettings(s), 0);
    ASSERT_TRUE(TickUntil([&] { return ItemCount() == 2; }, 5.0));
    // The drifting module is list slot 0 here, as the checks on slot 0 show.
    const int drifting = DeviceList[0].previewPanel;
    ASSERT_TRUE(TickUntil([&] { return !Text(drifting, PREV_ALARM).empty(); }, 15.0));
    EXPECT_TRUE(std::regex_match(Text(drifting, PREV_ALARM),
                                 std::regex("Flow alarm since \\d\\d:\\d\\d:\\d\\d: more than 5 % "
                                            "off the set-point")))
        << Text(drifting, PREV_ALARM);
    int shown = 0;
    // shown is reused: it reads 1 for the alarming module, then must read 0 for the other.
    GetCtrlAttribute(drifting, PREV_ALARM, ATTR_VISIBLE, &shown);
    EXPECT_EQ(shown, 1);
    GetCtrlAttribute(DeviceList[1].previewPanel, PREV_ALARM, ATTR_VISIBLE, &shown);
    EXPECT_EQ(shown, 0); // no room taken while there is no alarm
    // The alarming item gets the alarm ground 0xFFD6D6; the other item has none (-1).
    EXPECT_EQ(ItemAttribute(0, ATTR_TEXT_BGCOLOR), 0xFFD6D6);
    EXPECT_EQ(ItemAttribute(1, ATTR_TEXT_BGCOLOR), -1);
    EXPECT_EQ(Text(DeviceList[1].previewPanel, PREV_ALARM), "");
    EXPECT_NE(TodaysLog().find(std::string(",\"alarm\",\"=\"\"") + DeviceList[0].serialText),
              std::string::npos);
}

// A chart point for each record of the module, at its time; the volume grows while the pump
// runs, and Reset takes it back to zero once the operator confirms.
TEST_F(OperatorTest, ChartsGetAPointARecordAndTheVolumeAddsUpUntilAConfirmedReset) {
    Start({"--modules", "1", "--report-interval", "0.05"});
    ASSERT_TRUE(TickUntil([&] { return ItemCount() == 1; }, 5.0));
    const int panel = DeviceList[0].previewPanel;
    for (int i = 0; i < 3; ++i)
        Tick();
    // Series 0 holds one point per record the simulator sent, so the chart neither drops nor
    // invents records.
    EXPECT_EQ(GetStripChartPoints(panel, PREV_CHART, 0, nullptr, 0),
              static_cast<int>(RecordsSent().size()));
    // nullptr with size 0 returns the count only; the second call fills the buffer.
    const int n = GetStripChartPoints(panel, PREV_CHART, 1, nullptr, 0);
    ASSERT_GT(n, 0);
    std::vector<double> setPoints(static_cast<size_t>(n));
    GetStripChartPoints(panel, PREV_CHART, 1, setPoints.data(), n);
    // Series 1 is the set-point, whose latest point equals the panel's set-point value.
    EXPECT_DOUBLE_EQ(setPoints.back(), Value(0, PREV_SETPOINT));
    double span = 0, gap = 0;
    GetCtrlAttribute(panel, PREV_CHART, ATTR_TIME_SPAN, &span);
    GetCtrlAttribute(panel, PREV_CHART, ATTR_GAP_SECONDS, &gap);
    EXPECT_EQ(span, 300.0); // 5 minutes
    EXPECT_EQ(gap, 3.0);    // three polling intervals of 1 s
    // A single segment: no gap longer than 3 s has split the line.
    EXPECT_EQ(GetStripChartSegments(panel, PREV_CHART, 0), 1);

    ASSERT_TRUE(TickUntil([&] { return Value(0, PREV_VOLUME) > 0; }, 5.0));
    const double volume = Value(0, PREV_VOLUME);
    // Cancel leaves the model's volume above zero, and the screen's volume can only have grown.
    ClbkFun_PrevScr_ResetTotals(panel, PREV_RESET, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_EQ(apptest::Popups().size(), 1u); // answered as by Escape: Cancel
    EXPECT_EQ(apptest::Popups()[0].title, "Reset");
    EXPECT_EQ(apptest::Popups()[0].text,
              "Set the sampled volume and run time of " + ItemLabel(0) + " back to zero?");
    EXPECT_GE(Value(0, PREV_VOLUME), volume);
    EXPECT_GT(Fun_PumpModel().modules().at(0).volumeLitres, 0.0);

    // The replacement handler presses the popup's Enter button, which confirms the reset.
    SetPopupHandler([](const PopupRequest& r, char*, int) { return r.enterButton; });
    ClbkFun_PrevScr_ResetTotals(panel, PREV_RESET, EVENT_COMMIT, nullptr, 0, 0);
    // The screen, the run time and the model all read zero at once, before any tick.
    EXPECT_EQ(Value(0, PREV_VOLUME), 0.0);
    EXPECT_EQ(Text(panel, PREV_RUNTIME), "0:00:00");
    EXPECT_EQ(Fun_PumpModel().modules().at(0).volumeLitres, 0.0);
    // The log says why the volume went back to zero, and what it was, at the next tick's sync.
    const std::regex reset(std::string(",\"reset\",\"=\"\"") + DeviceList[0].serialText +
                           "\"\"\",.*,0\\.000,\"ok\",,\"volume \\d+\\.\\d{3} L set to 0\"\n");
    EXPECT_TRUE(TickUntil([&] { return std::regex_search(TodaysLog(), reset); }, 5.0))
        << TodaysLog();
}

// The record log's dialect is an operator setting; the main screen's export panel turns the
// day's log into a spreadsheet.
TEST_F(OperatorTest, TheLogsDialectIsASettingAndTheLogIsExportedFromTheMainScreen) {
    Start({"--modules", "1", "--report-interval", "0.05"});
    CbkFun_OperatorSettings(MainPanel, MAIN_SETTINGS, EVENT_COMMIT, nullptr, 0, 0);
    const int settings = Fun_OperatorSettingsPanel();
    ASSERT_GT(settings, 0) << GetPanelLoadError();
    // Index 1 is stored as excel-eu in the operator file, and today's log then starts with that
    // dialect's header.
    SetCtrlVal(settings, SET_DIALECT, 1);
    ClbkFun_OperatorSettingsOk(settings, SET_OK, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_NE(
        ReadAll(DataDirPath() / KTR218_OPERATOR_FILE_NAME).find("#RecordLogDialect excel-eu\n"),
        std::string::npos);
    ASSERT_TRUE(TickUntil([&] { return ItemCount() == 1; }, 5.0));
    EXPECT_EQ(TodaysLog().rfind(RecordLog_Header(RecordLogDialect::ExcelEu), 0), 0u);

    CbkFun_ExportLog(MainPanel, MAIN_EXPORTLOG, EVENT_COMMIT, nullptr, 0, 0);
    const int panel = Fun_ExportLogPanel();
    ASSERT_GT(panel, 0) << GetPanelLoadError();
    EXPECT_EQ(Text(panel, EXP_FOLDER), "Record log folder: " + DataDirPath().string());
    const std::string xlsx = dir.file("today.xlsx");
    SetCtrlVal(panel, EXP_FILE, xlsx.c_str());
    // A well-formed but impossible day in the To field is refused with one popup.
    SetCtrlVal(panel, EXP_TO, "2026-02-30");
    ClbkFun_ExportLogOk(panel, EXP_OK, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_EQ(apptest::Popups().size(), 1u);
    EXPECT_EQ(apptest::Popups()[0].text, "The first and the last day must be days YYYY-MM-DD.");
    // With To equal to From, a single day is exported, hence "1 daily files". The message's
    // leading number is the count of lines written.
    SetCtrlVal(panel, EXP_TO, Text(panel, EXP_FROM).c_str());
    ClbkFun_ExportLogOk(panel, EXP_OK, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_EQ(apptest::Popups().size(), 2u);
    EXPECT_EQ(apptest::Popups()[1].title, "Log exported");
    const std::string told = apptest::Popups()[1].text;
    EXPECT_GT(std::atol(told.c_str()), 0) << told;
    EXPECT_NE(told.find(" lines from 1 daily files written to " + xlsx + "."), std::string::npos)
        << told;
    // An XLSX file is a zip archive, whose bytes begin with PK.
    EXPECT_EQ(ReadAll(xlsx).rfind("PK", 0), 0u); // a zip, as every XLSX file
}

// A silent module's chart gets no points of its own making while the clock runs on.
TEST_F(OperatorTest, ASilentModulesChartGetsNoInventedPoints) {
    Start({"--modules", "2", "--report-interval", "0.1", "--silent-module", "2:1"});
    OperatorSettings s;
    s.pumps.staleAfterSeconds = 1;
    ASSERT_EQ(Fun_ApplyOperatorSettings(s), 0);
    ASSERT_TRUE(TickUntil([&] { return ItemCount() == 2; }, 5.0));
    const int reporting = DeviceList[0].previewPanel, silent = DeviceList[1].previewPanel;
    // Waiting for the last-report text ensures the silent module is stale before its point count
    // is taken.
    ASSERT_TRUE(TickUntil([&] { return !Text(silent, PREV_LASTREPORT).empty(); }, 10.0));
    const int kept = GetStripChartPoints(silent, PREV_CHART, 0, nullptr, 0);
    const int before = GetStripChartPoints(reporting, PREV_CHART, 0, nullptr, 0);
    // More than ten new points on the reporting chart show time went on while the silent chart
    // stayed at kept.
    ASSERT_TRUE(TickUntil(
        [&] { return GetStripChartPoints(reporting, PREV_CHART, 0, nullptr, 0) > before + 10; },
        10.0));
    EXPECT_EQ(GetStripChartPoints(silent, PREV_CHART, 0, nullptr, 0), kept);
    double now = 0;
    GetCtrlAttribute(silent, PREV_CHART, ATTR_CHART_NOW, &now);
    EXPECT_NEAR(now, WallClock(), 5.0); // the chart's clock runs on: the silence shows
}

TEST_F(OperatorTest, TheMainScreenCountsExchangesTimeOutsAndRetries) {
    // Each of the six records is answered at its second attempt.
    Start({"--modules", "1", "--report-interval", "0", "--fifo", "6", "--fail",
           "first-unanswered:0x82"});
    // One tick reads all six records, each costing one time-out and one retry.
    Tick();
    const OrlixLinkCounters* c = Orlix_LicznikiLacza();
    EXPECT_EQ(c->timeouts, 6);
    EXPECT_EQ(Fun_PollRetries(), 6);
    EXPECT_EQ(c->badReplies, 0);
    // Every exchange appears in the fixture's Log(), so the two counts must match.
    EXPECT_EQ(static_cast<size_t>(c->exchanges), Log().size());
    EXPECT_GE(c->lastGoodExchange, 0);
    const std::string text = Text(MainPanel, MAIN_LINKCOUNTERS);
    char expected[160];
    std::snprintf(expected, sizeof expected,
                  "Exchanges %ld, time-outs %ld, bad replies 0, link errors 0, retries %ld\n",
                  c->exchanges, c->timeouts, Fun_PollRetries());
    // The counters line must open the text; the regex below checks that it ends with the time of
    // the last good exchange.
    EXPECT_EQ(text.rfind(expected, 0), 0u) << text;
    EXPECT_TRUE(std::regex_search(text, std::regex("\nLast good exchange \\d\\d:\\d\\d:\\d\\d$")))
        << text;
}

} // namespace
