// The main screen at a glance, against orlix-sim: beside each device-list item a row with the
// module's values and a state word with a mark ("OK", "ALARM", "NO REPORT", "OFF") that stays
// readable while the row is selected; the acknowledgement of an alarm; desktop notifications;
// and the record log's folder on its button.
#include "sim_app_fixture.h"

#include "app/operator.h"

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QTableWidget>
#include <QTest>

#include <map>
#include <regex>
#include <set>

namespace {

using apptest::SimAppTest;

std::vector<std::string>& Notifications() {
    static std::vector<std::string> seen;
    return seen;
}

int RecordNotification(const char* title, const char* text) {
    Notifications().push_back(std::string(title) + " | " + text);
    return 1;
}

class MainScreenTest : public SimAppTest {
  protected:
    void SetUp() override {
        SimAppTest::SetUp();
        Notifications().clear();
        SetNotificationHandler(RecordNotification);
    }
    void TearDown() override {
        SetNotificationHandler(nullptr);
        SimAppTest::TearDown();
    }
    std::string Cell(int row, int column) {
        char text[64] = "";
        GetTableCellVal(MainPanel, MAIN_DEVICESTATE, row, column, text, sizeof text);
        return text;
    }
    int Mark(int row) {
        int mark = -1;
        GetTableCellAttribute(MainPanel, MAIN_DEVICESTATE, row, STATE_WORD, ATTR_CELL_MARK, &mark);
        return mark;
    }
    QTableWidget* Table() {
        return qobject_cast<QTableWidget*>(CtrlWidget(MainPanel, MAIN_DEVICESTATE));
    }
    QListWidget* List() {
        return qobject_cast<QListWidget*>(CtrlWidget(MainPanel, MAIN_DEVICELIST));
    }
    // The row whose state word is `word`, or -1.
    int RowSaying(const std::string& word) {
        for (int row = 0; row < ItemCount(); ++row)
            if (Cell(row, STATE_WORD) == word) return row;
        return -1;
    }
    void Acknowledge() {
        QTest::mouseClick(CtrlWidget(MainPanel, MAIN_ACKNOWLEDGE), Qt::LeftButton);
    }
    // Stale after 1 s, alarm after 0.5 s off the set-point.
    void QuickSettings() {
        OperatorSettings s;
        s.pumps.staleAfterSeconds = 1;
        s.pumps.alarmHoldSeconds = 0.5;
        ASSERT_EQ(Fun_ApplyOperatorSettings(s), 0);
    }
    void SwitchPump(int slot, int on) {
        SetCtrlVal(DeviceList[slot].previewPanel, PREV_POWER, on);
        ClbkFun_PrevScr_PowerOnOff(DeviceList[slot].previewPanel, PREV_POWER, EVENT_COMMIT, nullptr,
                                   0, 0);
    }
};

// Share of the pixels of `rect` in `image` that have exactly this colour.
double ShareOf(const QImage& image, const QRect& rect, QRgb colour) {
    long hits = 0, all = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x, ++all)
            hits += (image.pixel(x, y) & 0xFFFFFFu) == (colour & 0xFFFFFFu);
    return all ? static_cast<double>(hits) / static_cast<double>(all) : 0;
}

// Four modules: the first drifts into an alarm, the third falls silent, the fourth is switched
// off, the second runs as it should.
TEST_F(MainScreenTest, EachModulesRowShowsItsValuesAndAStateWordWithItsOwnMark) {
    Start({"--modules", "4", "--report-interval", "0.1", "--drift-module", "1", "--silent-module",
           "3:1.5"});
    QuickSettings();
    ASSERT_TRUE(TickUntil([&] { return ItemCount() == 4; }, 5.0));
    SwitchPump(3, 0);
    const std::vector<std::string> expected = {"ALARM", "OK", "NO REPORT", "OFF"};
    ASSERT_TRUE(TickUntil(
        [&] {
            for (int row = 0; row < 4; ++row)
                if (Cell(row, STATE_WORD) != expected[static_cast<size_t>(row)]) return false;
            return true;
        },
        20.0))
        << Cell(0, STATE_WORD) << ", " << Cell(1, STATE_WORD) << ", " << Cell(2, STATE_WORD) << ", "
        << Cell(3, STATE_WORD);

    int rows = -1;
    GetNumTableRows(MainPanel, MAIN_DEVICESTATE, &rows);
    EXPECT_EQ(rows, 4);
    std::set<int> marks;
    std::set<qint64> icons;
    const std::regex clock("\\d\\d:\\d\\d:\\d\\d");
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(expected[static_cast<size_t>(row)]);
        EXPECT_EQ(ItemLabel(row), std::string("KTR218user SN.:") + DeviceList[row].serialText);
        EXPECT_EQ(Fun_ModuleStateWord(row), expected[static_cast<size_t>(row)]);
        EXPECT_NE(Mark(row), CELL_MARK_NONE);
        marks.insert(Mark(row));
        const QIcon icon = Table()->item(row, STATE_WORD)->icon();
        EXPECT_FALSE(icon.isNull());
        icons.insert(icon.cacheKey());
        EXPECT_TRUE(std::regex_match(Cell(row, STATE_LASTREPORT), clock))
            << Cell(row, STATE_LASTREPORT);
        EXPECT_FALSE(Cell(row, STATE_FLOW).empty());
    }
    EXPECT_EQ(marks.size(), 4u);
    EXPECT_EQ(icons.size(), 4u);
    EXPECT_EQ(Cell(1, STATE_PUMP), "on");
    EXPECT_EQ(Cell(3, STATE_PUMP), "off");
    char setPoint[32];
    std::snprintf(setPoint, sizeof setPoint, "%.2f", Value(1, PREV_SETPOINT));
    EXPECT_EQ(Cell(1, STATE_SETPOINT), setPoint);

    // One notification for the alarm and one for the silence, naming the module.
    const std::string name0 = ItemLabel(0), name2 = ItemLabel(2);
    int alarms = 0, silences = 0;
    for (const std::string& n : Notifications()) {
        alarms += n.find("flow alarm | " + name0 + ": flow alarm since ") != std::string::npos;
        silences += n.find("no report | " + name2 + ": no report since ") != std::string::npos;
    }
    EXPECT_EQ(alarms, 1);
    EXPECT_EQ(silences, 1);
}

// The alarm row, picked in the table, is the list's current item too; selected, the row and
// its state cell keep their own ground instead of turning into plain selection colour.
TEST_F(MainScreenTest, ASelectedAlarmRowStaysMarkedInTheListAndTheTable) {
    Start({"--modules", "2", "--report-interval", "0.1", "--drift-module", "1"});
    QuickSettings();
    ASSERT_TRUE(TickUntil([&] { return Cell(0, STATE_WORD) == "ALARM"; }, 15.0));
    QWidget* main = PanelWidget(MainPanel);
    main->resize(900, 400);
    QTableWidget* table = Table();
    QListWidget* list = List();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualItemRect(table->item(0, STATE_PUMP)).center());
    ASSERT_EQ(list->currentRow(), 0);
    ASSERT_TRUE(table->item(0, STATE_WORD)->isSelected());
    QCoreApplication::processEvents();

    const QColor highlight = table->palette().color(QPalette::Highlight);
    const QImage cells = table->viewport()->grab().toImage();
    // Inside the selection's frame.
    const QRect stateCell =
        table->visualItemRect(table->item(0, STATE_WORD)).adjusted(3, 3, -3, -3);
    EXPECT_GT(ShareOf(cells, stateCell, 0xFFD6D6), 0.3); // the alarm's ground
    EXPECT_LT(ShareOf(cells, stateCell, highlight.rgb()), 0.05);
    EXPECT_GT(ShareOf(cells, stateCell, qRgb(0xD0, 0x10, 0x10)), 0.0); // the red mark
    int text = -1;
    GetTableCellAttribute(MainPanel, MAIN_DEVICESTATE, 0, STATE_WORD, ATTR_TEXT_COLOR, &text);
    EXPECT_NE(static_cast<QRgb>(text), highlight.rgb() & 0xFFFFFFu);

    const QImage items = list->viewport()->grab().toImage();
    const QRect item = list->visualItemRect(list->item(0)).adjusted(3, 3, -3, -3);
    EXPECT_GT(ShareOf(items, item, 0xFFD6D6), 0.3);
    EXPECT_LT(ShareOf(items, item, highlight.rgb()), 0.05);

    // Picked in the list (here by the program), the row follows in the table.
    SetCtrlIndex(MainPanel, MAIN_DEVICELIST, 1);
    EXPECT_TRUE(table->item(1, STATE_WORD)->isSelected());
    EXPECT_FALSE(table->item(0, STATE_WORD)->isSelected());
}

// The acknowledgement holds for the alarm it was given to; the module's next alarm needs its own.
TEST_F(MainScreenTest, AnAcknowledgedAlarmSaysSoUntilItClears) {
    Start({"--modules", "2", "--report-interval", "0.1", "--drift-module", "1"});
    QuickSettings();
    ASSERT_TRUE(TickUntil([&] { return RowSaying("ALARM") >= 0; }, 15.0));
    const int row = RowSaying("ALARM");
    const int other = 1 - row;
    List()->setCurrentRow(other);
    Acknowledge(); // a module without an alarm: nothing to acknowledge
    EXPECT_EQ(Cell(row, STATE_WORD), "ALARM");
    EXPECT_EQ(Cell(other, STATE_WORD), "OK");

    List()->setCurrentRow(row);
    Acknowledge();
    EXPECT_EQ(Cell(row, STATE_WORD), "ALARM (ack)");
    EXPECT_EQ(Mark(row), CELL_MARK_ERROR);
    for (int i = 0; i < 3; ++i)
        Tick();
    EXPECT_EQ(Cell(row, STATE_WORD), "ALARM (ack)");

    int slot = -1;
    GetValueFromIndex(MainPanel, MAIN_DEVICELIST, row, &slot);
    SwitchPump(slot, 0); // the alarm clears with the pump off
    ASSERT_TRUE(TickUntil([&] { return Cell(row, STATE_WORD) == "OFF"; }, 10.0));
    SwitchPump(slot, 1); // the flow drifts off again: a new alarm
    ASSERT_TRUE(TickUntil([&] { return Cell(row, STATE_WORD) == "ALARM"; }, 15.0))
        << Cell(row, STATE_WORD);
}

TEST_F(MainScreenTest, TheLogFolderButtonNamesTheFolderItOpens) {
    Start({"--modules", "1", "--report-interval", "0.1"});
    const std::string tip = CtrlWidget(MainPanel, MAIN_LOGFOLDER)->toolTip().toStdString();
    EXPECT_EQ(tip, "Opens the folder of the record log: " + DataDirPath().string());
}

} // namespace
