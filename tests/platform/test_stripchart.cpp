// Strip charts and the marks of list items, on real widgets offscreen: a panel file with a
// chart placeholder becomes a chart, points scroll through it, and an item's colours and tool
// tip change without touching its label, its check mark or raising a commit.
#include "platform/qt_access.h"
#include "platform/userint.h"
#include "support/temp_prefix.h"

#include <QApplication>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QListWidget>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char kForm[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
  <class>Charts</class>
  <widget class="QWidget" name="Charts">
    <widget class="QWidget" name="PANEL">
      <property name="resource" stdset="0"><number>1</number></property>
      <layout class="QVBoxLayout" name="layout">
        <item>
          <widget class="QWidget" name="CHART">
            <property name="ctrlKind" stdset="0"><string>stripchart</string></property>
            <property name="traces" stdset="0"><string>Flow, Set-point</string></property>
            <property name="pointsPerScreen" stdset="0"><number>4</number></property>
          </widget>
        </item>
        <item><widget class="QListWidget" name="LIST"><property name="callback" stdset="0"><string>ChartListCb</string></property></widget></item>
        <item><widget class="QWidget" name="PLAIN"/></item>
        <item>
          <widget class="QWidget" name="TIMED">
            <property name="ctrlKind" stdset="0"><string>stripchart</string></property>
            <property name="traces" stdset="0"><string>Flow</string></property>
            <property name="timeAxis" stdset="0"><bool>true</bool></property>
          </widget>
        </item>
      </layout>
    </widget>
  </widget>
</ui>
)";

enum { CHART = 1, LIST, PLAIN, TIMED };
const CtrlBinding kControls[] = {{CHART, "CHART", CTRL_STRIPCHART},
                                 {LIST, "LIST", CTRL_LIST},
                                 {PLAIN, "PLAIN", CTRL_ANY},
                                 {TIMED, "TIMED", CTRL_STRIPCHART}};

int g_commits = 0;
int ListCb(int, int, int event, void*, int, int) {
    g_commits += event == EVENT_COMMIT;
    return 0;
}

class StripChartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static char name[] = "tests_platform";
        static char* argv[] = {name, nullptr};
        ASSERT_EQ(InitCVIRTE(1, argv), 1);
        const CallbackEntry table[] = {{"ChartListCb", ListCb}};
        ASSERT_EQ(RegisterCallbacks(table, 1), 0);
        WriteFile(file, kForm);
        ASSERT_EQ(DeclarePanelControls(file.c_str(), 1, kControls, 4), 0);
        panel = LoadPanel(0, file.c_str(), 1);
        ASSERT_GT(panel, 0) << GetPanelLoadError();
    }
    void TearDown() override {
        if (panel > 0) DiscardPanel(panel);
    }
    std::vector<double> Points(int trace) {
        std::vector<double> v(16);
        v.resize(static_cast<size_t>(GetStripChartPoints(panel, CHART, trace, v.data(), 16)));
        return v;
    }
    QList<QPointF> SeriesPoints(int trace) {
        auto* view = CtrlWidget(panel, CHART)->findChild<QChartView*>();
        return static_cast<QLineSeries*>(view->chart()->series().at(trace))->points();
    }

    TempDir dir;
    std::string file = dir.file("charts.uir");
    int panel = 0;
};

TEST_F(StripChartTest, PointsScrollThroughTheChartTraceByTrace) {
    const double values[] = {1, 10, 2, 10, 3, 10, 4, 11, 5, 11};
    ASSERT_EQ(PlotStripChart(panel, CHART, values, 10), 0);
    EXPECT_EQ(Points(0), (std::vector<double>{2, 3, 4, 5})); // four points a screen
    EXPECT_EQ(Points(1), (std::vector<double>{10, 10, 11, 11}));
    EXPECT_EQ(PlotStripChart(panel, CHART, values, 3), UIE_BAD_INDEX); // not whole pairs
    EXPECT_EQ(PlotStripChart(panel, PLAIN, values, 2), UIE_BAD_CONTROL);

    // Hidden, the chart only keeps its points; shown, it draws them, the newest at the right.
    EXPECT_TRUE(SeriesPoints(0).isEmpty());
    DisplayPanel(panel);
    ASSERT_EQ(SeriesPoints(0).size(), 4);
    EXPECT_EQ(SeriesPoints(0).back(), QPointF(3, 5));
    ASSERT_EQ(SetCtrlAttribute(panel, CHART, ATTR_POINTS_PER_SCREEN, 2), 0);
    EXPECT_EQ(Points(0), (std::vector<double>{4, 5}));
    EXPECT_EQ(SeriesPoints(1).size(), 4); // drawn at the next pass of the event loop
    QApplication::processEvents();
    EXPECT_EQ(SeriesPoints(1), (QList<QPointF>{QPointF(0, 11), QPointF(1, 11)}));
    int n = 0;
    GetCtrlAttribute(panel, CHART, ATTR_POINTS_PER_SCREEN, &n);
    EXPECT_EQ(n, 2);
    ASSERT_EQ(ClearStripChart(panel, CHART), 0);
    EXPECT_TRUE(Points(0).empty());
    QApplication::processEvents();
    EXPECT_TRUE(SeriesPoints(0).isEmpty());
}

// A two-hour span at one point a second is far more than the chart's width in pixels: the
// series gets the lowest and highest point of each stretch, so one-point spikes either way
// are still drawn, and the newest point stays at the right edge.
TEST_F(StripChartTest, ALongSpanIsThinnedToItsWidthKeepingEveryExtreme) {
    constexpr int kPoints = 7200;
    ASSERT_EQ(SetCtrlAttribute(panel, CHART, ATTR_POINTS_PER_SCREEN, kPoints), 0);
    std::vector<double> values;
    for (int i = 0; i < kPoints; ++i) {
        values.push_back(i == 4321 ? 50.0 : i == 1234 ? 1.0 : 5.0 + (i % 7) * 0.01);
        values.push_back(5.0);
    }
    ASSERT_EQ(PlotStripChart(panel, CHART, values.data(), static_cast<int>(values.size())), 0);
    DisplayPanel(panel);
    QApplication::processEvents();
    const qsizetype most = 2 * std::max(64, CtrlWidget(panel, CHART)->width()) + 3;
    QList<QPointF> flow = SeriesPoints(0);
    EXPECT_LE(flow.size(), most);
    EXPECT_TRUE(flow.contains(QPointF(4321, 50.0)));
    EXPECT_TRUE(flow.contains(QPointF(1234, 1.0)));
    EXPECT_EQ(flow.back(), QPointF(kPoints - 1, values[2 * kPoints - 2]));
    EXPECT_LE(SeriesPoints(1).size(), 3) << "a steady set-point is a flat stretch";

    // One more point: everything moves one place left, the spike with it.
    const double next[] = {7.0, 5.0};
    ASSERT_EQ(PlotStripChart(panel, CHART, next, 2), 0);
    QApplication::processEvents();
    flow = SeriesPoints(0);
    EXPECT_TRUE(flow.contains(QPointF(4320, 50.0)));
    EXPECT_EQ(flow.back(), QPointF(kPoints - 1, 7.0));
    auto* y = static_cast<QValueAxis*>(
        CtrlWidget(panel, CHART)->findChild<QChartView*>()->chart()->axes(Qt::Vertical).at(0));
    EXPECT_LE(y->min(), 1.0);
    EXPECT_GE(y->max(), 50.0);
    EXPECT_EQ(GetStripChartPoints(panel, CHART, 0, nullptr, 0), kPoints)
        << "the kept points themselves are not thinned";
}

// A time chart joins points no further apart than the gap: a silence breaks the line, and a
// point alone is a dot. It shows the span up to its clock, HH:MM under it.
TEST_F(StripChartTest, ATimeChartBreaksItsLineWhereThePointsAreFurtherApartThanTheGap) {
    ASSERT_EQ(SetCtrlAttribute(panel, TIMED, ATTR_TIME_SPAN, 60.0), 0);
    ASSERT_EQ(SetCtrlAttribute(panel, TIMED, ATTR_GAP_SECONDS, 3.0), 0);
    const double t0 = 1.8e9; // seconds since 1970
    for (double t : {0.0, 1.0, 2.0, 10.0, 12.5, 20.0}) {
        const double v = 5 + t;
        ASSERT_EQ(PlotStripChartAt(panel, TIMED, t0 + t, &v, 1), 0);
    }
    ASSERT_EQ(SetCtrlAttribute(panel, TIMED, ATTR_CHART_NOW, t0 + 30), 0);
    EXPECT_EQ(GetStripChartSegments(panel, TIMED, 0), 3);
    DisplayPanel(panel);
    QApplication::processEvents();
    QChart* chart = CtrlWidget(panel, TIMED)->findChild<QChartView*>()->chart();
    QList<QList<QPointF>> lines, dots;
    for (QAbstractSeries* s : chart->series()) {
        if (auto* scatter = qobject_cast<QScatterSeries*>(s))
            dots.append(scatter->points());
        else if (auto* line = qobject_cast<QLineSeries*>(s); line && line->count() > 0)
            lines.append(line->points());
    }
    const double ms = 1000.0;
    EXPECT_EQ(lines,
              (QList<QList<QPointF>>{{{(t0 + 0) * ms, 5}, {(t0 + 1) * ms, 6}, {(t0 + 2) * ms, 7}},
                                     {{(t0 + 10) * ms, 15}, {(t0 + 12.5) * ms, 17.5}}}));
    EXPECT_EQ(dots, (QList<QList<QPointF>>{{{(t0 + 20) * ms, 25}}}));
    auto* x = qobject_cast<QDateTimeAxis*>(chart->axes(Qt::Horizontal).at(0));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->format(), "HH:mm");
    EXPECT_EQ(x->max().toMSecsSinceEpoch(), static_cast<qint64>((t0 + 30) * ms));
    EXPECT_EQ(x->min().toMSecsSinceEpoch(), static_cast<qint64>((t0 - 30) * ms));

    // The clock moves on: points older than the span scroll out.
    ASSERT_EQ(SetCtrlAttribute(panel, TIMED, ATTR_CHART_NOW, t0 + 70), 0);
    EXPECT_EQ(GetStripChartPoints(panel, TIMED, 0, nullptr, 0), 3);
    EXPECT_EQ(GetStripChartSegments(panel, TIMED, 0), 2);
    EXPECT_EQ(SetCtrlAttribute(panel, CHART, ATTR_TIME_SPAN, 60.0), UIE_BAD_ATTRIBUTE);
}

TEST_F(StripChartTest, AChartPlaceholderOfAnotherKindIsALoadFailure) {
    const CtrlBinding wrong[] = {{PLAIN, "PLAIN", CTRL_STRIPCHART}};
    ASSERT_EQ(DeclarePanelControls(file.c_str(), 1, wrong, 1), 0);
    EXPECT_EQ(LoadPanel(0, file.c_str(), 1), UIE_CONTROL_MISMATCH);
    EXPECT_NE(std::string(GetPanelLoadError()).find("\"PLAIN\""), std::string::npos);
}

// A flow that wanders inside the axis's nice range keeps the axis and still draws every new
// point; one that leaves it moves the axis.
TEST_F(StripChartTest, TheYAxisFollowsTheValuesThatLeaveItsRange) {
    DisplayPanel(panel);
    auto plot = [&](double flow) {
        const double pair[] = {flow, 10.0};
        ASSERT_EQ(PlotStripChart(panel, CHART, pair, 2), 0);
        QApplication::processEvents();
    };
    for (double flow : {10.2, 10.4, 10.3, 10.5})
        plot(flow);
    auto* y = static_cast<QValueAxis*>(
        CtrlWidget(panel, CHART)->findChild<QChartView*>()->chart()->axes(Qt::Vertical).at(0));
    const double lo = y->min(), hi = y->max();
    plot(10.45);
    EXPECT_EQ(y->min(), lo);
    EXPECT_EQ(y->max(), hi);
    EXPECT_EQ(SeriesPoints(0).back(), QPointF(3, 10.45));
    plot(40.0);
    EXPECT_GE(y->max(), 40.0);
    EXPECT_EQ(SeriesPoints(0).back(), QPointF(3, 40.0));
    for (double flow : {2.0, 2.1, 2.2, 2.3})
        plot(flow);
    EXPECT_LT(y->max(), 40.0) << "the spike scrolled out";
    EXPECT_LE(y->min(), 2.0);
}

TEST_F(StripChartTest, AListItemsMarksLeaveItsLabelAndCheckMark) {
    ASSERT_EQ(InsertListItem(panel, LIST, -1, "Hall A", 0), 0);
    ASSERT_EQ(CheckListItem(panel, LIST, 0, 1), 0);
    g_commits = 0;
    EXPECT_EQ(SetListItemAttribute(panel, LIST, 0, ATTR_TEXT_COLOR, 0x808080), 0);
    EXPECT_EQ(SetListItemAttribute(panel, LIST, 0, ATTR_TEXT_BGCOLOR, 0xFFD6D6), 0);
    EXPECT_EQ(SetListItemAttribute(panel, LIST, 0, ATTR_TOOLTIP_TEXT, "no report since 14:03:55"),
              0);
    QApplication::processEvents();
    EXPECT_EQ(g_commits, 0);
    auto* item = qobject_cast<QListWidget*>(CtrlWidget(panel, LIST))->item(0);
    EXPECT_EQ(item->text(), "Hall A");
    EXPECT_EQ(item->checkState(), Qt::Checked);
    EXPECT_EQ(item->toolTip(), "no report since 14:03:55");
    int color = 0;
    GetListItemAttribute(panel, LIST, 0, ATTR_TEXT_COLOR, &color);
    EXPECT_EQ(color, 0x808080);
    EXPECT_EQ(SetListItemAttribute(panel, LIST, 0, ATTR_TEXT_COLOR, -1), 0);
    GetListItemAttribute(panel, LIST, 0, ATTR_TEXT_COLOR, &color);
    EXPECT_EQ(color, -1);
    EXPECT_EQ(SetListItemAttribute(panel, LIST, 1, ATTR_TEXT_COLOR, 0), UIE_BAD_INDEX);
    EXPECT_EQ(SetListItemAttribute(panel, LIST, 0, ATTR_DIMMED, 1), UIE_BAD_ATTRIBUTE);
}

} // namespace
