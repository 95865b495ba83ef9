// The user-interface services on real Qt widgets (offscreen): panel loading, commits
// from user actions, timers, focus, popups, the event queue, panel-state files and
// text boxes, and the program's own panel file.
#include "platform/qt_access.h"
#include "platform/userint.h"
#include "support/temp_prefix.h"
#include "support/ui_engine.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// ORLIX_TEST_DATA is a build-time definition giving the folder of the test data.
const std::string kPanels = std::string(ORLIX_TEST_DATA) + "/panels/test_panels.uir";

// Control ids, from 1 up; kControls ties each one to a control's name in panel resource 1.
enum {
    BUTTON = 1,
    CLOSE,
    TOGGLE,
    LAMP,
    NUMBER,
    COUNT,
    LIST,
    RING,
    TEXT,
    READOUT,
    LCD,
    BAR,
    BOX,
    TICKER
};
enum { OK = 1, CANCEL };

// Each binding gives an id, the control's name in the panel file and the kind it must be; a
// missing name or a different kind makes the load fail with UIE_CONTROL_MISMATCH.
const CtrlBinding kControls[] = {
    {BUTTON, "BUTTON", CTRL_BUTTON},  {CLOSE, "CLOSE", CTRL_BUTTON},
    {TOGGLE, "TOGGLE", CTRL_TOGGLE},  {LAMP, "LAMP", CTRL_LED},
    {NUMBER, "NUMBER", CTRL_NUMERIC}, {COUNT, "COUNT", CTRL_NUMERIC},
    {LIST, "LIST", CTRL_LIST},        {RING, "RING", CTRL_RING},
    {TEXT, "TEXT", CTRL_STRING},      {READOUT, "READOUT", CTRL_INDICATOR},
    {LCD, "LCD", CTRL_INDICATOR},     {BAR, "BAR", CTRL_INDICATOR},
    {BOX, "BOX", CTRL_TEXTBOX},       {TICKER, "TICKER", CTRL_TIMER},
};
const CtrlBinding kDialog[] = {{OK, "OK", CTRL_BUTTON}, {CANCEL, "CANCEL", CTRL_BUTTON}};

// Defaulted equality lets whole sequences of events be compared.
struct Event {
    int panel, control, event;
    bool operator==(const Event&) const = default;
};

std::vector<Event> g_events;
// Hooks run inside the callbacks after the event has been recorded, so a test can act from within
// a callback; SetUp clears them.
std::function<void(int panel, int control)> g_onCommit;
std::function<void(int panel, int control)> g_onTick;

// Registered under the name "TestCb", which the panel file uses for its callbacks; it returns 0
// for every event.
int TestCb(int panel, int control, int event, void*, int, int) {
    g_events.push_back({panel, control, event});
    if (g_onCommit) g_onCommit(panel, control);
    return 0;
}

int TickCb(int panel, int control, int event, void*, int, int) {
    g_events.push_back({panel, control, event});
    if (g_onTick) g_onTick(panel, control);
    return 0;
}

class Ui : public ::testing::Test {
  protected:
    // Once per suite: the engine first, then the callbacks by name, which the panel files refer
    // to.
    static void SetUpTestSuite() {
        ASSERT_EQ(StartUiEngine(), 1);
        const CallbackEntry table[] = {{"TestCb", TestCb}, {"TickCb", TickCb}};
        ASSERT_EQ(RegisterCallbacks(table, 2), 0);
    }

    void SetUp() override {
        g_events.clear();
        g_onCommit = nullptr;
        g_onTick = nullptr;
        // Undoes a suspension left by an earlier test.
        ResumeTimerCallbacks();
        // Declarations come before LoadPanel, which checks the panel against them; resource 3 is
        // declared with no bindings.
        ASSERT_EQ(DeclarePanelControls(kPanels.c_str(), 1, kControls, std::size(kControls)), 0);
        ASSERT_EQ(DeclarePanelControls(kPanels.c_str(), 2, kDialog, std::size(kDialog)), 0);
        ASSERT_EQ(DeclarePanelControls(kPanels.c_str(), 3, nullptr, 0), 0);
        panel_ = LoadPanel(0, kPanels.c_str(), 1);
        ASSERT_GT(panel_, 0) << GetPanelLoadError();
    }

    void TearDown() override {
        for (int p : {panel_, other_})
            if (p > 0) DiscardPanel(p);
        int pn, ctl;
        // Non-blocking reads drain the queued user events, so the next test starts with an empty
        // queue.
        while (GetUserEvent(0, &pn, &ctl) != EVENT_NONE) {
        }
    }

    template <typename T> T* widget(int control, int panel = 0) {
        // qobject_cast gives null when the widget is not of type T.
        return qobject_cast<T*>(CtrlWidget(panel ? panel : panel_, control));
    }

    void show(int panel) {
        ASSERT_EQ(DisplayPanel(panel), 0);
        QApplication::setActiveWindow(PanelWidget(panel));
        // Waits for the window to become active, so that clicks, keys and focus reach it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(PanelWidget(panel)));
    }

    TempPrefix prefix_;
    int panel_ = 0;
    int other_ = 0;
};

Event commitOf(int panel, int control) {
    return {panel, control, EVENT_COMMIT};
}

TEST_F(Ui, LoadsPanelsByResourceAsNewHiddenInstances) {
    // Every load makes a new, hidden instance with its own handle and widgets.
    other_ = LoadPanel(0, kPanels.c_str(), 2);
    ASSERT_GT(other_, 0) << GetPanelLoadError();
    const int again = LoadPanel(0, kPanels.c_str(), 1);
    ASSERT_GT(again, 0);

    EXPECT_NE(again, panel_);
    EXPECT_NE(PanelWidget(again), PanelWidget(panel_));
    char title[32];
    ASSERT_EQ(GetPanelAttribute(other_, ATTR_TITLE, title, sizeof title), 0);
    EXPECT_STREQ(title, "Dialog");
    int visible = -1;
    ASSERT_EQ(GetPanelAttribute(again, ATTR_VISIBLE, &visible), 0);
    EXPECT_EQ(visible, 0);

    // The instances are independent: a value in one is not in the other.
    ASSERT_EQ(SetCtrlVal(again, TEXT, "only here"), 0);
    char text[32];
    ASSERT_EQ(GetCtrlVal(panel_, TEXT, text, sizeof text), 0);
    EXPECT_STREQ(text, "");

    // A discarded handle is rejected by every later call.
    ASSERT_EQ(DiscardPanel(again), 0);
    EXPECT_EQ(SetCtrlVal(again, TEXT, "gone"), UIE_BAD_HANDLE);
    EXPECT_EQ(DisplayPanel(again), UIE_BAD_HANDLE);
}

// A program that runs for weeks opens its dialogs thousands of times: every handle keeps
// finding its own panel, and a discarded one none.
TEST_F(Ui, PanelsOpenedThousandsOfTimesAreFoundByTheirHandles) {
    int last = 0;
    for (int i = 0; i < 4200; ++i) {
        const int handle = LoadPanel(0, kPanels.c_str(), 2);
        // Each handle is larger than the one before, so a discarded handle is never given out
        // again; after 4200 loads the next handle is above 4200.
        ASSERT_GT(handle, last) << GetPanelLoadError();
        ASSERT_EQ(DiscardPanel(handle), 0);
        ASSERT_EQ(DisplayPanel(handle), UIE_BAD_HANDLE);
        last = handle;
    }
    other_ = LoadPanel(0, kPanels.c_str(), 1);
    ASSERT_GT(other_, 4200);
    ASSERT_EQ(SetCtrlVal(other_, TEXT, "late"), 0);
    char text[32] = "";
    ASSERT_EQ(GetCtrlVal(other_, TEXT, text, sizeof text), 0);
    EXPECT_STREQ(text, "late");
    ASSERT_EQ(GetCtrlVal(panel_, TEXT, text, sizeof text), 0); // the first panel still found
    EXPECT_STREQ(text, "");
}

TEST_F(Ui, LoadFailuresNameTheFilePanelAndControl) {
    const CtrlBinding missing[] = {{OK, "OK", CTRL_BUTTON}, {CANCEL, "NOPE", CTRL_BUTTON}};
    const CtrlBinding wrongKind[] = {{OK, "OK", CTRL_NUMERIC}};
    struct Case {
        const char* what;
        std::string file;
        int resource;
        const CtrlBinding* bindings;
        int count;
        int code;
        std::vector<std::string> named;
    } cases[] = {
        {"missing panel", kPanels, 9, nullptr, 0, UIE_NO_SUCH_PANEL, {"test_panels.uir", "9"}},
        {"missing control",
         kPanels,
         2,
         missing,
         2,
         UIE_CONTROL_MISMATCH,
         {"test_panels.uir", "DIALOG", "NOPE"}},
        {"wrong kind",
         kPanels,
         2,
         wrongKind,
         1,
         UIE_CONTROL_MISMATCH,
         {"test_panels.uir", "DIALOG", "\"OK\"", "QPushButton"}},
        {"unknown callback",
         kPanels,
         3,
         nullptr,
         0,
         UIE_NO_SUCH_CALLBACK,
         {"test_panels.uir", "BADCALLBACK", "GO", "NoSuchFunction"}},
        {"missing file",
         std::string(ORLIX_TEST_DATA) + "/panels/none.uir",
         1,
         nullptr,
         0,
         UIE_FILE_NOT_FOUND,
         {"none.uir"}},
        {"not a panel file",
         std::string(ORLIX_TEST_DATA) + "/panels/broken.uir",
         1,
         nullptr,
         0,
         UIE_BAD_PANEL_FILE,
         {"broken.uir"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Bindings are declared only for the cases that have them; the missing and broken files
        // get no declaration.
        if (c.bindings) DeclarePanelControls(c.file.c_str(), c.resource, c.bindings, c.count);
        EXPECT_EQ(LoadPanel(0, c.file.c_str(), c.resource), c.code);
        const std::string message = GetPanelLoadError();
        // The error message must name each listed part.
        for (const std::string& part : c.named)
            EXPECT_NE(message.find(part), std::string::npos) << message;
    }
    // A failed load leaves the declared panels loadable.
    ASSERT_EQ(DeclarePanelControls(kPanels.c_str(), 2, kDialog, 2), 0);
    other_ = LoadPanel(0, kPanels.c_str(), 2);
    EXPECT_GT(other_, 0) << GetPanelLoadError();
}

TEST_F(Ui, UserActionsCommitToTheNamedCallback) {
    show(panel_);
    QTest::mouseClick(widget<QPushButton>(BUTTON), Qt::LeftButton);
    auto* toggle = widget<QCheckBox>(TOGGLE);
    // Clicked at x = 8, on the check box rather than on its label.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(8, toggle->height() / 2)); // on its box

    auto* spin = widget<QDoubleSpinBox>(NUMBER);
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, "42.5");
    EXPECT_EQ(g_events.size(), 2u) << "typing alone is no commit";
    QTest::keyClick(spin, Qt::Key_Return);
    double number = 0;
    ASSERT_EQ(GetCtrlVal(panel_, NUMBER, &number), 0);
    EXPECT_DOUBLE_EQ(number, 42.5);
    // The first Return committed 42.5; the second commits the same value again, and Up steps it to
    // 43.5 with a third commit.
    QTest::keyClick(spin, Qt::Key_Return); // unchanged: the user sends it again
    QTest::keyClick(spin, Qt::Key_Up);

    auto* ring = widget<QComboBox>(RING);
    ring->setFocus();
    // Down picks the next item, whose value is 20.
    QTest::keyClick(ring, Qt::Key_Down);
    int ringValue = 0;
    ASSERT_EQ(GetCtrlVal(panel_, RING, &ringValue), 0);
    EXPECT_EQ(ringValue, 20);

    const std::vector<Event> expected = {commitOf(panel_, BUTTON), commitOf(panel_, TOGGLE),
                                         commitOf(panel_, NUMBER), commitOf(panel_, NUMBER),
                                         commitOf(panel_, NUMBER), commitOf(panel_, RING)};
    EXPECT_EQ(g_events, expected);
    unsigned char toggled = 0;
    ASSERT_EQ(GetCtrlVal(panel_, TOGGLE, &toggled), 0);
    EXPECT_EQ(toggled, 1);
    ASSERT_EQ(GetCtrlVal(panel_, NUMBER, &number), 0);
    EXPECT_DOUBLE_EQ(number, 43.5);
}

TEST_F(Ui, ListCheckMarkCommitsWithThatItemCurrent) {
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(InsertListItem(panel_, LIST, -1, ("module " + std::to_string(i)).c_str(), 10 + i),
                  0);
    ASSERT_EQ(SetCtrlIndex(panel_, LIST, 0), 0);
    show(panel_);
    int current = -1, value = -1, checked = -1;
    g_onCommit = [&](int p, int c) {
        GetCtrlIndex(p, c, &current);
        GetCtrlVal(p, c, &value);
        IsListItemChecked(p, c, current, &checked);
    };

    // A click on the check box of item 2, while item 0 is the current one.
    auto* list = widget<QListWidget>(LIST);
    const QRect rect = list->visualItemRect(list->item(2));
    // Ten pixels from the left edge of the row hits the check box of item 2; the callback must
    // already see item 2 as current, with value 12 and its mark set.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(rect.left() + 10, rect.center().y()));

    ASSERT_EQ(g_events, std::vector<Event>{commitOf(panel_, LIST)});
    EXPECT_EQ(current, 2);
    EXPECT_EQ(value, 12);
    EXPECT_EQ(checked, 1);

    // Space on the current item takes the mark off again.
    QTest::keyClick(list, Qt::Key_Space);
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(checked, 0);
}

TEST_F(Ui, ValuesSetByTheProgramRaiseNoCommit) {
    show(panel_);
    SetCtrlVal(panel_, TOGGLE, 1);
    SetCtrlVal(panel_, LAMP, 1);
    SetCtrlVal(panel_, NUMBER, 12.25);
    SetCtrlVal(panel_, COUNT, 3);
    SetCtrlVal(panel_, RING, 30);
    SetCtrlVal(panel_, TEXT, "typed by the program");
    InsertListItem(panel_, LIST, -1, "a", 1);
    InsertListItem(panel_, LIST, 0, "b", 2);
    CheckListItem(panel_, LIST, 1, 1);
    ReplaceListItem(panel_, LIST, 1, "c", 3);
    SetCtrlIndex(panel_, LIST, 1);
    SetCtrlIndex(panel_, RING, 0);
    // Lets any queued signals run before the check.
    ProcessSystemEvents();

    EXPECT_TRUE(g_events.empty());
    int pn = -1, ctl = -1;
    EXPECT_EQ(GetUserEvent(0, &pn, &ctl), EVENT_NONE);
    // With no event, GetUserEvent sets the panel and control to 0.
    EXPECT_EQ(pn, 0);
    EXPECT_EQ(ctl, 0);

    // The values did arrive.
    int value = 0, checked = 0;
    GetCtrlVal(panel_, LIST, &value);
    IsListItemChecked(panel_, LIST, 1, &checked);
    // The list became [b, a]; the mark on index 1 ("a") survives the replacement by "c" with value
    // 3.
    EXPECT_EQ(value, 3);
    EXPECT_EQ(checked, 1);
    GetCtrlVal(panel_, RING, &value);
    // Index 0 of the ring has value 10.
    EXPECT_EQ(value, 10);
}

TEST_F(Ui, ClosingTheWindowCommitsTheCloseControlOnly) {
    show(panel_);
    PanelWidget(panel_)->close();
    EXPECT_EQ(g_events, std::vector<Event>{commitOf(panel_, CLOSE)});
    int visible = 0;
    ASSERT_EQ(GetPanelAttribute(panel_, ATTR_VISIBLE, &visible), 0);
    // The window stays visible: closing only commits the close control and leaves the rest to its
    // callback.
    EXPECT_EQ(visible, 1);
}

TEST_F(Ui, NumericValuesRoundTripThroughEveryIndicator) {
    struct Case {
        int control;
        double set;
        double expected;
    } cases[] = {
        {NUMBER, 12.345, 12.35}, // two decimals
        {NUMBER, 250, 100},      // clamped to the range
        {COUNT, 2.6, 3},         {BAR, 72.6, 73}, {LCD, 36.5, 36.5}, {READOUT, 1.293e-5, 1.293e-5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        ASSERT_EQ(SetCtrlVal(panel_, c.control, c.set), 0);
        double back = 0;
        ASSERT_EQ(GetCtrlVal(panel_, c.control, &back), 0);
        EXPECT_DOUBLE_EQ(back, c.expected);
    }
    // The readout shows its number in exponent notation.
    EXPECT_EQ(widget<QLineEdit>(READOUT)->text(), "1.293e-05");
    // A timer has no value; 99 is no control, 12345 no panel.
    EXPECT_EQ(SetCtrlVal(panel_, TICKER, 1.0), UIE_BAD_CONTROL);
    EXPECT_EQ(SetCtrlVal(panel_, 99, 1.0), UIE_BAD_CONTROL);
    EXPECT_EQ(SetCtrlVal(12345, NUMBER, 1.0), UIE_BAD_HANDLE);
}

// Counts the paint events of one widget.
class PaintCount : public QObject {
  public:
    // QPointer lets the destructor skip a widget that is already gone.
    explicit PaintCount(QWidget* w) : w_(w) { w->installEventFilter(this); }
    ~PaintCount() override {
        if (w_) w_->removeEventFilter(this);
    }
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        // Returning false lets every paint go on.
        return false;
    }

  private:
    QPointer<QWidget> w_;
};

// Indicators show a write at the next pass of the event loop, but every read, a panel
// state save and a discard see the value last set.
TEST_F(Ui, IndicatorsShowTheLastValueOncePerPass) {
    ASSERT_EQ(SetCtrlVal(panel_, BAR, 10), 0);
    ASSERT_EQ(SetCtrlVal(panel_, READOUT, 2.5), 0);
    ProcessSystemEvents();
    show(panel_);
    PaintCount bar(widget<QProgressBar>(BAR));
    // The first paints of the shown panel happen here, before the count is reset.
    QTest::qWait(0);
    bar.paints = 0;
    for (int v = 11; v <= 60; ++v)
        ASSERT_EQ(SetCtrlVal(panel_, BAR, v), 0);
    EXPECT_EQ(widget<QProgressBar>(BAR)->value(), 10) << "nothing shown before the pass";
    ProcessSystemEvents();
    EXPECT_EQ(widget<QProgressBar>(BAR)->value(), 60);
    // Fifty writes show only the last one, with at most one paint.
    EXPECT_LE(bar.paints, 1);

    bar.paints = 0;
    SetCtrlVal(panel_, BAR, 60); // changes nothing
    ProcessSystemEvents();
    // A value equal to the shown one causes no repaint.
    EXPECT_EQ(bar.paints, 0);

    int level = 0;
    SetCtrlVal(panel_, BAR, 42);
    ASSERT_EQ(GetCtrlVal(panel_, BAR, &level), 0);
    // Reads see the value just set, before any pass of the event loop.
    EXPECT_EQ(level, 42);
    SetCtrlVal(panel_, READOUT, 7.25);
    char text[32];
    ASSERT_EQ(GetCtrlVal(panel_, READOUT, text, sizeof text), 0);
    EXPECT_STREQ(text, "7.250e+00");
    SetCtrlVal(panel_, READOUT, "no value");
    // The text replaced the shown number, so the same number must be written again.
    SetCtrlVal(panel_, READOUT, 7.25); // same number as before the text: shown again
    GetCtrlVal(panel_, READOUT, text, sizeof text);
    EXPECT_STREQ(text, "7.250e+00");

    const std::string file = "C:\\Orlix.Gkp";
    prefix_.mkdir("C:\\");
    SetCtrlVal(panel_, BAR, 77);
    // The saved state holds 77, the last value set, not yet shown.
    ASSERT_EQ(SavePanelState(panel_, file.c_str(), 3), 0);
    SetCtrlVal(panel_, BAR, 5);
    ASSERT_EQ(RecallPanelState(panel_, file.c_str(), 3), 0);
    GetCtrlVal(panel_, BAR, &level);
    EXPECT_EQ(level, 77);

    SetCtrlVal(panel_, BAR, 33); // still waiting when its panel goes
    EXPECT_EQ(DiscardPanel(panel_), 0);
    panel_ = 0;
    // A write still pending for a discarded panel must do nothing when the loop runs.
    ProcessSystemEvents();
}

// Controls the user works stay immediate: a click meets the value just set.
TEST_F(Ui, InteractiveControlsTakeAWriteAtOnce) {
    SetCtrlVal(panel_, TOGGLE, 1);
    EXPECT_TRUE(widget<QAbstractButton>(TOGGLE)->isChecked());
    SetCtrlVal(panel_, NUMBER, 12.5);
    EXPECT_DOUBLE_EQ(widget<QDoubleSpinBox>(NUMBER)->value(), 12.5);
    SetCtrlVal(panel_, TEXT, 3.5);
    EXPECT_EQ(widget<QLineEdit>(TEXT)->text(), "3.5");
    widget<QLineEdit>(TEXT)->setText("typed"); // the user edits; the same number is shown again
    // No cache may skip a number equal to the last one written: the user's edit changed the text,
    // so 3.5 is written again.
    SetCtrlVal(panel_, TEXT, 3.5);
    EXPECT_EQ(widget<QLineEdit>(TEXT)->text(), "3.5");
}

TEST_F(Ui, TheSystemsNumbersKeepThePointAndControlsMayUseTheUsersLocale) {
    // LC_NUMERIC stays "C", so printf writes a point.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    EXPECT_STREQ(buf, "1.5");

    auto* spin = widget<QDoubleSpinBox>(NUMBER);
    // Switches the spin boxes already loaded and those loaded later to the system's locale; 0
    // gives back the point.
    ASSERT_EQ(SetSystemAttribute(ATTR_USE_LOCALIZED_DECIMAL_SYMBOL, 1), 0);
    EXPECT_EQ(spin->locale().name(), QLocale::system().name());
    const int later = LoadPanel(0, kPanels.c_str(), 1);
    EXPECT_EQ(widget<QDoubleSpinBox>(NUMBER, later)->locale().name(), QLocale::system().name());
    DiscardPanel(later);
    ASSERT_EQ(SetSystemAttribute(ATTR_USE_LOCALIZED_DECIMAL_SYMBOL, 0), 0);
    EXPECT_EQ(spin->locale().decimalPoint(), ".");
}

TEST_F(Ui, AttributesReachTheWidgets) {
    ASSERT_EQ(SetCtrlVal(panel_, NUMBER, 7.5), 0);
    ASSERT_EQ(SetCtrlAttribute(panel_, NUMBER, ATTR_DIMMED, 1), 0);
    EXPECT_FALSE(CtrlWidget(panel_, NUMBER)->isEnabled());
    double v = 0;
    GetCtrlVal(panel_, NUMBER, &v);
    EXPECT_DOUBLE_EQ(v, 7.5) << "a dimmed control keeps its value";

    ASSERT_EQ(SetCtrlAttribute(panel_, BAR, ATTR_MAX_VALUE, 200.0), 0);
    ASSERT_EQ(SetCtrlVal(panel_, BAR, 150.0), 0);
    GetCtrlVal(panel_, BAR, &v);
    // The new maximum of 200 lets 150 through unclamped.
    EXPECT_EQ(v, 150);
    ASSERT_EQ(SetCtrlAttribute(panel_, NUMBER, ATTR_MIN_VALUE, 5.0), 0);
    ASSERT_EQ(GetCtrlAttribute(panel_, NUMBER, ATTR_MIN_VALUE, &v), 0);
    EXPECT_EQ(v, 5.0);

    ASSERT_EQ(SetCtrlAttribute(panel_, NUMBER, ATTR_LABEL_TEXT, "Flow"), 0);
    // The label is found by its object name, "numberLabel".
    EXPECT_EQ(PanelWidget(panel_)->findChild<QLabel*>("numberLabel")->text(), "Flow");
    ASSERT_EQ(SetCtrlAttribute(panel_, TEXT, ATTR_TEXT_COLOR, 0xFF0000), 0);
    int color = 0;
    ASSERT_EQ(GetCtrlAttribute(panel_, TEXT, ATTR_TEXT_COLOR, &color), 0);
    EXPECT_EQ(color, 0xFF0000);
    ASSERT_EQ(SetCtrlAttribute(panel_, TEXT, ATTR_VISIBLE, 0), 0);
    EXPECT_TRUE(CtrlWidget(panel_, TEXT)->isHidden());

    // The title is UTF-8 and must reach the window unchanged.
    ASSERT_EQ(SetPanelAttribute(panel_, ATTR_TITLE, "Zażółć, version:1.01"), 0);
    EXPECT_EQ(PanelWidget(panel_)->windowTitle(), QString::fromUtf8("Zażółć, version:1.01"));
    // The interval belongs to timers only.
    EXPECT_EQ(SetCtrlAttribute(panel_, TEXT, ATTR_INTERVAL, 1.0), UIE_BAD_ATTRIBUTE);
}

TEST_F(Ui, TimerTicksWhileEnabledAndNeverReenters) {
    auto* timer = CtrlWidget(panel_, TICKER)->findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isActive());
    // FireTimerTick returns 1 when a tick reaches the callback and 0 when it does not.
    EXPECT_EQ(FireTimerTick(panel_, TICKER), 0) << "a disabled timer does not tick";

    // Enabling starts the timer; waiting for three ticks shows it repeats.
    ASSERT_EQ(SetCtrlAttribute(panel_, TICKER, ATTR_ENABLED, 1), 0);
    ASSERT_TRUE(QTest::qWaitFor([] { return g_events.size() >= 3; }, 5000));
    for (const Event& e : g_events)
        EXPECT_EQ(e, (Event{panel_, TICKER, EVENT_TIMER_TICK}));

    // While a tick's callback runs, a further tick is not entered.
    g_events.clear();
    int nested = -1;
    // Inside the tick callback, neither a pass of the event loop nor a direct tick may enter it
    // again: `nested` must be 0, and only one event is recorded. The hook clears itself so later
    // ticks do nothing more.
    g_onTick = [&](int p, int c) {
        ProcessSystemEvents();
        nested = FireTimerTick(p, c);
        g_onTick = nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return nested >= 0; }, 5000));
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(g_events.size(), 1u);

    // Suspended: the timer runs on, but no tick reaches the callback.
    SuspendTimerCallbacks();
    g_events.clear();
    QSignalSpy fired(timer, &QTimer::timeout);
    // Two timeouts prove the timer still runs while its ticks are held back.
    ASSERT_TRUE(fired.wait(5000) && fired.wait(5000));
    EXPECT_TRUE(g_events.empty());
    EXPECT_EQ(FireTimerTick(panel_, TICKER), 0);
    ResumeTimerCallbacks();
    EXPECT_EQ(FireTimerTick(panel_, TICKER), 1);

    ASSERT_EQ(SetCtrlAttribute(panel_, TICKER, ATTR_INTERVAL, 2.5), 0);
    double interval = 0;
    ASSERT_EQ(GetCtrlAttribute(panel_, TICKER, ATTR_INTERVAL, &interval), 0);
    EXPECT_EQ(interval, 2.5);
    // The interval is given in seconds and set on the timer in milliseconds: 2.5 s is 2500.
    EXPECT_EQ(timer->interval(), 2500);
    ASSERT_EQ(SetCtrlAttribute(panel_, TICKER, ATTR_ENABLED, 0), 0);
    EXPECT_FALSE(timer->isActive());
}

TEST_F(Ui, ActiveControlIsTheOneWithTheFocus) {
    other_ = LoadPanel(0, kPanels.c_str(), 2);
    ASSERT_GT(other_, 0);
    show(panel_);
    ASSERT_EQ(SetActiveCtrl(panel_, NUMBER), 0);
    // The focus sits in the spin box's own line edit.
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }, 5000));
    EXPECT_EQ(GetActiveCtrl(panel_), NUMBER);
    ASSERT_EQ(SetActiveCtrl(panel_, TEXT), 0);
    EXPECT_EQ(GetActiveCtrl(panel_), TEXT);
    EXPECT_EQ(GetActiveCtrl(other_), 0) << "a panel without the focus has no active control";
}

struct Script {
    std::vector<PopupRequest> seen;
    std::vector<std::string> titles, texts;
    int answer = 0;
    std::string text;
};
Script g_script;

// Title and text are copied into strings, so the checks after the call do not use the request's
// pointers; a prompt's answer is cut to the size given.
int ScriptedPopup(const PopupRequest& r, char* answer, int size) {
    g_script.seen.push_back(r);
    g_script.titles.push_back(r.title);
    g_script.texts.push_back(r.text);
    if (r.kind == POPUP_PROMPT)
        std::snprintf(answer, static_cast<size_t>(size), "%s", g_script.text.c_str());
    return g_script.answer;
}

TEST_F(Ui, PopupsGoThroughTheInstalledHandler) {
    g_script = {};
    // No handler was installed before, so nullptr comes back.
    EXPECT_EQ(SetPopupHandler(ScriptedPopup), nullptr);

    EXPECT_EQ(MessagePopup("Error occured.", "Change of settings not succesfull."), 0);
    g_script.answer = 2;
    EXPECT_EQ(GenericMessagePopup("Link", "Which link?", "Serial", "TCP", "", 1, 2), 2);
    g_script.answer = 0;
    g_script.text = "0123456789";
    char answer[8];
    EXPECT_EQ(PromptPopup("Number", "Phone number:", answer, 5), 0);
    // The prompt's maximum of 5 cuts the scripted ten digits to "01234".
    EXPECT_STREQ(answer, "01234") << "the answer keeps to its maximum length";

    ASSERT_EQ(g_script.seen.size(), 3u);
    EXPECT_EQ(g_script.titles[0], "Error occured.");
    EXPECT_EQ(g_script.texts[0], "Change of settings not succesfull.");
    EXPECT_EQ(g_script.seen[1].kind, POPUP_GENERIC);
    EXPECT_STREQ(g_script.seen[1].buttons[1], "TCP");
    EXPECT_EQ(g_script.seen[1].escapeButton, 2);
    EXPECT_EQ(g_script.seen[2].kind, POPUP_PROMPT);

    // Restoring the default hands back the scripted handler.
    EXPECT_EQ(SetPopupHandler(nullptr), ScriptedPopup);
}

TEST_F(Ui, CommitsWithoutCallbackAndPopupCommitsAreQueued) {
    show(panel_);
    auto* count = widget<QSpinBox>(COUNT);
    count->setFocus();
    QTest::keyClick(count, Qt::Key_Up);
    // COUNT has no callback, so its commit is only queued.
    EXPECT_TRUE(g_events.empty());
    int pn = 0, ctl = 0;
    ASSERT_EQ(GetUserEvent(0, &pn, &ctl), EVENT_COMMIT);
    EXPECT_EQ(pn, panel_);
    EXPECT_EQ(ctl, COUNT);
    EXPECT_EQ(GetUserEvent(0, &pn, &ctl), EVENT_NONE);
    // A commit of a main panel control with a callback is not queued.
    QTest::mouseClick(widget<QPushButton>(BUTTON), Qt::LeftButton);
    EXPECT_EQ(GetUserEvent(0, &pn, &ctl), EVENT_NONE);

    // A modal dialog: its commits are queued, also those of controls with a callback,
    // and a blocking wait handles the events that bring them.
    other_ = LoadPanel(0, kPanels.c_str(), 2);
    ASSERT_EQ(InstallPopup(other_), 0);
    EXPECT_EQ(PanelWidget(other_)->windowModality(), Qt::ApplicationModal);
    // Scheduled to run inside the blocking GetUserEvent below, which handles events until a commit
    // comes.
    QTimer::singleShot(0, [this] { widget<QPushButton>(OK, other_)->click(); });
    ASSERT_EQ(GetUserEvent(1, &pn, &ctl), EVENT_COMMIT);
    EXPECT_EQ(pn, other_);
    EXPECT_EQ(ctl, OK);
    EXPECT_EQ(g_events, std::vector<Event>({commitOf(panel_, BUTTON), commitOf(other_, OK)}));

    // Closing the dialog's window commits its close control (no callback: queued).
    QTimer::singleShot(0, [this] { PanelWidget(other_)->close(); });
    ASSERT_EQ(GetUserEvent(1, &pn, &ctl), EVENT_COMMIT);
    EXPECT_EQ(ctl, CANCEL);
    ASSERT_EQ(RemovePopup(0), 0);
    EXPECT_FALSE(PanelWidget(other_)->isVisible());
    // RemovePopup(0) removes the dialog on top; with none left it fails.
    EXPECT_EQ(RemovePopup(0), UIE_BAD_HANDLE);
}

TEST_F(Ui, PanelStateIsSavedAndRecalledByIndex) {
    const std::string file = "C:\\Orlix.Gkp";
    prefix_.mkdir("C:\\");
    auto setValues = [this](double number, int toggle, int ring, const char* text) {
        SetCtrlVal(panel_, NUMBER, number);
        SetCtrlVal(panel_, TOGGLE, toggle);
        SetCtrlVal(panel_, RING, ring);
        SetCtrlVal(panel_, TEXT, text);
    };
    setValues(99, 0, 10, "first");
    ASSERT_EQ(SavePanelState(panel_, file.c_str(), 1), 0);
    setValues(3, 0, 30, "other");
    ASSERT_EQ(SavePanelState(panel_, file.c_str(), 2), 0);
    setValues(12.5, 1, 20, "AT&F\\line\nnext=1");
    // Saving index 1 again replaces that state; index 2 is kept.
    ASSERT_EQ(SavePanelState(panel_, file.c_str(), 1), 0); // replaces the first state 1
    setValues(0, 0, 10, "");

    ASSERT_EQ(RecallPanelState(panel_, file.c_str(), 1), 0);
    double number = 0;
    int toggle = 0, ring = 0;
    char text[64];
    GetCtrlVal(panel_, NUMBER, &number);
    GetCtrlVal(panel_, TOGGLE, &toggle);
    GetCtrlVal(panel_, RING, &ring);
    GetCtrlVal(panel_, TEXT, text, sizeof text);
    EXPECT_DOUBLE_EQ(number, 12.5);
    EXPECT_EQ(toggle, 1);
    EXPECT_EQ(ring, 20);
    // Backslash, newline and '=' in a text survive the save and the recall.
    EXPECT_STREQ(text, "AT&F\\line\nnext=1");
    EXPECT_TRUE(g_events.empty()) << "recalled values raise no commit";

    ASSERT_EQ(RecallPanelState(panel_, file.c_str(), 2), 0);
    GetCtrlVal(panel_, TEXT, text, sizeof text);
    EXPECT_STREQ(text, "other");
    EXPECT_EQ(RecallPanelState(panel_, file.c_str(), 7), UIE_BAD_INDEX);
    EXPECT_EQ(RecallPanelState(panel_, "C:\\None.Gkp", 1), UIE_FILE_NOT_FOUND);
}

// A link planted in the state file's place is replaced, its target left alone; a pipe there
// is no state file and is not waited on.
TEST_F(Ui, PanelStateNeverWritesThroughALinkNorWaitsOnAPipe) {
    const std::filesystem::path dir = prefix_.mkdir("C:\\State");
    const std::filesystem::path target = dir / "target.txt";
    WriteFile(target, "kept\n");
    // The state file's name is a link to another file.
    std::filesystem::create_symlink(target, dir / "Orlix.Gkp");
    SetCtrlVal(panel_, NUMBER, 7.0);
    ASSERT_EQ(SavePanelState(panel_, "C:\\State\\Orlix.Gkp", 1), 0);
    EXPECT_EQ(ReadFile(target), "kept\n");
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "Orlix.Gkp"));
    SetCtrlVal(panel_, NUMBER, 0.0);
    ASSERT_EQ(RecallPanelState(panel_, "C:\\State\\Orlix.Gkp", 1), 0);
    double number = 0;
    GetCtrlVal(panel_, NUMBER, &number);
    EXPECT_DOUBLE_EQ(number, 7.0);

    // A named pipe under the state file's name must give UIE_FILE_NOT_FOUND without blocking the
    // recall.
    ASSERT_EQ(mkfifo((dir / "Orlix_01.Gkp").c_str(), 0600), 0);
    EXPECT_EQ(RecallPanelState(panel_, "C:\\State\\Orlix_01.Gkp", 0), UIE_FILE_NOT_FOUND);
}

TEST_F(Ui, TextBoxLines) {
    int n = -1;
    ASSERT_EQ(GetNumTextBoxLines(panel_, BOX, &n), 0);
    EXPECT_EQ(n, 0);
    ASSERT_EQ(InsertTextBoxLine(panel_, BOX, -1, ""), 0);
    ASSERT_EQ(GetNumTextBoxLines(panel_, BOX, &n), 0);
    EXPECT_EQ(n, 1) << "an empty line is a line";
    // Clearing with an empty text leaves zero lines.
    ASSERT_EQ(ResetTextBox(panel_, BOX, ""), 0);

    InsertTextBoxLine(panel_, BOX, -1, "ATZ");
    InsertTextBoxLine(panel_, BOX, -1, "OK");
    InsertTextBoxLine(panel_, BOX, 0, "dialing");
    // Index 3 equals the line count, so this appends: [dialing, ATZ, OK, CONNECT 9600]. Index 9 is
    // beyond it.
    InsertTextBoxLine(panel_, BOX, 3, "CONNECT 9600");
    EXPECT_EQ(InsertTextBoxLine(panel_, BOX, 9, "x"), UIE_BAD_INDEX);
    // Deleting index 2 twice removes "OK", then "CONNECT 9600"; the third delete finds no index 2.
    ASSERT_EQ(DeleteTextBoxLine(panel_, BOX, 2), 0);
    ASSERT_EQ(DeleteTextBoxLine(panel_, BOX, 2), 0); // the last line
    EXPECT_EQ(DeleteTextBoxLine(panel_, BOX, 2), UIE_BAD_INDEX);

    const std::vector<std::string> expected = {"dialing", "ATZ"};
    ASSERT_EQ(GetNumTextBoxLines(panel_, BOX, &n), 0);
    ASSERT_EQ(n, 2);
    for (int i = 0; i < n; ++i) {
        char line[32];
        ASSERT_EQ(GetTextBoxLine(panel_, BOX, i, line, sizeof line), 0);
        EXPECT_EQ(line, expected[static_cast<size_t>(i)]);
    }

    // A line longer than the buffer is cut at a character boundary, never past it.
    ResetTextBox(panel_, BOX, "żółw\nsecond");
    char small[5];
    EXPECT_EQ(GetTextBoxLine(panel_, BOX, 0, small, sizeof small), UIE_TOO_SMALL);
    // "żó" fills four bytes and the terminator the fifth; the next character would need two more
    // bytes.
    EXPECT_STREQ(small, "żó");
    ASSERT_EQ(GetNumTextBoxLines(panel_, BOX, &n), 0);
    EXPECT_EQ(n, 2);
}

TEST_F(Ui, QuitFromACallbackEndsTheLoopWhenItReturns) {
    bool returned = false;
    g_onCommit = [&](int p, int) {
        // `panel_` is cleared so TearDown does not discard the panel a second time.
        DiscardPanel(p); // the quit callback discards the panel it belongs to
        panel_ = 0;
        QuitUserInterface(5);
        returned = true;
    };
    const int panel = panel_;
    // The click is scheduled to run inside RunUserInterface; QuitUserInterface returns to the
    // callback, and the loop then returns 5.
    QTimer::singleShot(0,
                       [panel] { qobject_cast<QPushButton*>(CtrlWidget(panel, BUTTON))->click(); });
    EXPECT_EQ(RunUserInterface(), 5);
    EXPECT_TRUE(returned);
}

TEST_F(Ui, QuitSignalCommitsTheCloseControl) {
    g_onCommit = [](int, int control) {
        if (control == CLOSE) QuitUserInterface(7);
    };
    ASSERT_EQ(InstallQuitSignalPanel(panel_), 0);
    // SIGTERM, raised from inside the loop, must become a commit of the panel's close control,
    // whose callback quits with 7.
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    EXPECT_EQ(RunUserInterface(), 7);
    EXPECT_EQ(g_events, std::vector<Event>{commitOf(panel_, CLOSE)});
}

// A panel file is declared by its Windows-style name, and letter case and folder do not
// matter: the declaration that the load checks is the last one under any spelling.
TEST_F(Ui, DeclaredFileNameMatchesWithoutRegardToCaseOrFolder) {
    const CtrlBinding missing[] = {{OK, "NOPE", CTRL_BUTTON}};
    // Declared under an upper-case name with a missing control, the bindings still apply to the
    // lower-case path, so the load fails; the next declaration under another spelling replaces
    // them.
    ASSERT_EQ(DeclarePanelControls("TEST_PANELS.UIR", 2, missing, 1), 0);
    EXPECT_LT(LoadPanel(0, kPanels.c_str(), 2), 0);
    ASSERT_EQ(DeclarePanelControls("test_Panels.uir", 2, kDialog, std::size(kDialog)), 0);
    other_ = LoadPanel(0, kPanels.c_str(), 2);
    EXPECT_GT(other_, 0) << GetPanelLoadError();
}

} // namespace
