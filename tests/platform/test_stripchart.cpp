// Strip charts and the marks of list items, on real widgets offscreen: a panel file with a
// chart placeholder becomes a chart, points scroll through it, and an item's colours and tool
// tip change without touching its label, its check mark or raising a commit.
#include "platform/qt_access.h"
#include "platform/userint.h"
#include "support/panel_form.h"
#include "support/temp_prefix.h"
#include "support/ui_engine.h"

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QListWidget>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kForm = PanelFile(PanelForm(1, R"(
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
<item>
  <widget class="QWidget" name="TIMED2">
    <property name="ctrlKind" stdset="0"><string>stripchart</string></property>
    <property name="traces" stdset="0"><string>Flow</string></property>
    <property name="timeAxis" stdset="0"><bool>true</bool></property>
  </widget>
</item>
)"));

enum { CHART = 1, LIST, PLAIN, TIMED, TIMED2 };
const CtrlBinding kControls[] = {{CHART, "CHART", CTRL_STRIPCHART},
                                 {LIST, "LIST", CTRL_LIST},
                                 {PLAIN, "PLAIN", CTRL_ANY},
                                 {TIMED, "TIMED", CTRL_STRIPCHART},
                                 {TIMED2, "TIMED2", CTRL_STRIPCHART}};

int g_commits = 0;
int ListCb(int, int, int event, void*, int, int) {
    g_commits += event == EVENT_COMMIT;
    return 0;
}

class StripChartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(StartUiEngine(), 1);
        const CallbackEntry table[] = {{"ChartListCb", ListCb}};
        ASSERT_EQ(RegisterCallbacks(table, 1), 0);
        WriteFile(file, kForm);
        ASSERT_EQ(DeclarePanelControls(file.c_str(), 1, kControls, 5), 0);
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
    StripChartDrawing Drawing(int control = CHART) {
        StripChartDrawing d;
        EXPECT_EQ(GetStripChartDrawing(panel, control, &d), 0);
        return d;
    }
    // The trace's line as drawn (a chart that is not a time chart draws one run).
    QList<QPointF> SeriesPoints(int trace) {
        const StripChartDrawing d = Drawing();
        const auto& runs = d.lines.at(static_cast<size_t>(trace));
        return runs.empty() ? QList<QPointF>{} : runs.front();
    }

    // The time chart in a window of 500 x 900, shown: the chart's widget (null if not shown).
    QWidget* ShowTimedChart() {
        QWidget* window = PanelWidget(panel);
        window->resize(500, 900);
        DisplayPanel(panel);
        if (!QTest::qWaitForWindowExposed(window)) return nullptr;
        return CtrlWidget(panel, TIMED)->findChild<QWidget*>();
    }
    // What the chart's window shows of the chart's top `size`, and what a whole new drawing of
    // the chart shows there.
    static QImage OnScreen(QWidget* chart, const QSize& size) {
        QWidget* window = chart->window();
        const QPoint at = chart->mapTo(window, QPoint(0, 0));
        return window->screen()
            ->grabWindow(window->winId(), at.x(), at.y(), size.width(), size.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    static QImage Fresh(QWidget* chart, const QSize& size) {
        return chart->grab()
            .toImage()
            .convertToFormat(QImage::Format_RGB32)
            .copy(QRect(QPoint(0, 0), size));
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

    // Hidden, the chart only keeps its points; shown, it draws them at its next paint, the
    // newest at the right.
    EXPECT_TRUE(SeriesPoints(0).isEmpty());
    DisplayPanel(panel);
    QApplication::processEvents(); // its first paint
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
    // On the screen too: the flow's colour near the top of the chart, where only the spike is.
    const QImage image = CtrlWidget(panel, CHART)->grab().toImage();
    int high = 0;
    for (int y = 0; y < image.height() / 4; ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            high += c.blue() > 180 && c.red() < 120;
        }
    EXPECT_GT(high, 0) << "the spike to 50 is drawn";

    // One more point: everything moves one place left, the spike with it.
    const double next[] = {7.0, 5.0};
    ASSERT_EQ(PlotStripChart(panel, CHART, next, 2), 0);
    QApplication::processEvents();
    flow = SeriesPoints(0);
    EXPECT_TRUE(flow.contains(QPointF(4320, 50.0)));
    EXPECT_EQ(flow.back(), QPointF(kPoints - 1, 7.0));
    EXPECT_LE(Drawing().yMin, 1.0);
    EXPECT_GE(Drawing().yMax, 50.0);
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
    const StripChartDrawing d = Drawing(TIMED);
    const double ms = 1000.0;
    EXPECT_EQ(d.lines.at(0), (std::vector<QList<QPointF>>{
                                 {{(t0 + 0) * ms, 5}, {(t0 + 1) * ms, 6}, {(t0 + 2) * ms, 7}},
                                 {{(t0 + 10) * ms, 15}, {(t0 + 12.5) * ms, 17.5}}}));
    EXPECT_EQ(d.dots.at(0), (QList<QPointF>{{(t0 + 20) * ms, 25}}));
    EXPECT_EQ(d.xMax, (t0 + 30) * ms);
    EXPECT_EQ(d.xMin, (t0 - 30) * ms);
    const auto hhmm = [](double s) {
        return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(s * 1000)).toString("HH:mm");
    };
    EXPECT_EQ(d.xLabels, (QStringList{hhmm(t0 - 30), hhmm(t0 + 30)}));

    // The clock moves on: points older than the span scroll out.
    ASSERT_EQ(SetCtrlAttribute(panel, TIMED, ATTR_CHART_NOW, t0 + 70), 0);
    EXPECT_EQ(GetStripChartPoints(panel, TIMED, 0, nullptr, 0), 3);
    EXPECT_EQ(GetStripChartSegments(panel, TIMED, 0), 2);
    EXPECT_EQ(SetCtrlAttribute(panel, CHART, ATTR_TIME_SPAN, 60.0), UIE_BAD_ATTRIBUTE);
}

// A two-hour time chart, thinned bit by bit as it scrolls tick after tick, draws what the same
// points thinned afresh draw: what was kept between layouts stays right across silences, and
// every spike inside a bucket stays drawn.
TEST_F(StripChartTest, ATimeChartThinnedAsItScrollsDrawsWhatItsPointsThinnedAfreshDraw) {
    for (int chart : {TIMED, TIMED2}) {
        ASSERT_EQ(SetCtrlAttribute(panel, chart, ATTR_POINTS_PER_SCREEN, 20000), 0);
        ASSERT_EQ(SetCtrlAttribute(panel, chart, ATTR_TIME_SPAN, 7200.0), 0);
        ASSERT_EQ(SetCtrlAttribute(panel, chart, ATTR_GAP_SECONDS, 3.0), 0);
    }
    DisplayPanel(panel);
    const double t0 = 1.8e9;
    std::vector<std::pair<double, double>> points; // time, value
    int second = 0;
    auto plot = [&](int n) {
        for (int k = 0; k < n; ++k, ++second) {
            if (second % 2500 == 100) second += 10; // a silence: the line breaks
            const double t = t0 + second, v = second % 1009 == 0 ? 60.0 : 10 + second % 13 * 0.1;
            ASSERT_EQ(PlotStripChartAt(panel, TIMED, t, &v, 1), 0);
            ASSERT_EQ(SetCtrlAttribute(panel, TIMED, ATTR_CHART_NOW, t), 0);
            points.emplace_back(t, v);
        }
    };
    // The other chart gets the same points at once.
    auto afresh = [&] {
        EXPECT_EQ(ClearStripChart(panel, TIMED2), 0);
        for (const auto& [t, v] : points)
            EXPECT_EQ(PlotStripChartAt(panel, TIMED2, t, &v, 1), 0);
        QApplication::processEvents();
        return Drawing(TIMED2);
    };
    plot(7200);
    QApplication::processEvents();
    for (int tick = 1; tick <= 300; ++tick) {
        plot(7);
        QApplication::processEvents();
        if (tick % 29 != 0 && tick != 300) continue;
        const StripChartDrawing fresh = afresh();
        ASSERT_EQ(Drawing(TIMED).lines, fresh.lines) << "after tick " << tick;
        ASSERT_EQ(Drawing(TIMED).dots, fresh.dots) << "after tick " << tick;
    }
    const StripChartDrawing scrolled = Drawing(TIMED);
    EXPECT_GE(scrolled.lines.at(0).size(), 3u) << "the silences break the line";

    const double now = points.back().first;
    int spikes = 0;
    for (const auto& [t, v] : points) {
        if (v != 60.0 || t < now - 7200) continue;
        ++spikes;
        bool drawn = false;
        for (const QList<QPointF>& run : scrolled.lines.at(0))
            drawn = drawn || run.contains(QPointF(t * 1000, 60.0));
        EXPECT_TRUE(drawn) << "the spike at " << t - t0 << " s";
    }
    EXPECT_GE(spikes, 7);
    size_t drawn = 0;
    for (const QList<QPointF>& run : scrolled.lines.at(0))
        drawn += static_cast<size_t>(run.size());
    EXPECT_LE(drawn, static_cast<size_t>(2 * std::max(64, CtrlWidget(panel, TIMED)->width()) + 8));
}

// While indicator updates are held (a long drain), new points wait with the indicators: the
// passes of the event loop leave the chart as it was, the release draws it.
// Records the regions of a widget's paints.
struct Paints : QObject {
    std::vector<QRegion> regions;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) regions.push_back(static_cast<QPaintEvent*>(e)->region());
        return false;
    }
};
int Area(const QRegion& region) {
    int area = 0;
    for (const QRect& r : region)
        area += r.width() * r.height();
    return area;
}

// While the clock has moved on by less than a pixel's worth of time, a new point draws again
// only the end of the lines, and the window then shows what a whole new drawing shows; a
// clock a pixel further on draws the whole chart at the new time.
TEST_F(StripChartTest, ANewPointWithinAPixelOfTimeDrawsOnlyTheEndOfTheLines) {
    ASSERT_EQ(SetCtrlAttribute(panel, TIMED, ATTR_TIME_SPAN, 120.0), 0);
    const double t0 = 1.8e9;
    double t = t0;
    for (int i = 0; i < 240; ++i) {
        t = t0 + i * 0.25;
        const double v = 10 + 3 * std::sin(i / 7.0) + (i % 5);
        ASSERT_EQ(PlotStripChartAt(panel, TIMED, t, &v, 1), 0);
    }
    QWidget* chart = ShowTimedChart();
    ASSERT_NE(chart, nullptr);
    const double pixelSeconds = 120.0 / chart->width(); // more than the plot area's
    QApplication::processEvents();
    const double shownEnd = Drawing(TIMED).xMax;

    Paints paints;
    chart->installEventFilter(&paints);
    for (double v : {16.8, 7.2}) { // new extremes of the last bucket, within the value axis
        t += pixelSeconds / 4;
        ASSERT_EQ(PlotStripChartAt(panel, TIMED, t, &v, 1), 0);
        QApplication::processEvents();
    }
    ASSERT_FALSE(paints.regions.empty());
    for (const QRegion& r : paints.regions)
        EXPECT_LT(Area(r), chart->width() * chart->height() / 4) << "the whole chart drawn again";
    EXPECT_EQ(Drawing(TIMED).xMax, shownEnd) << "the time axis holds";
    EXPECT_EQ(OnScreen(chart, chart->size()), Fresh(chart, chart->size()));

    paints.regions.clear();
    ASSERT_EQ(SetCtrlAttribute(panel, TIMED, ATTR_CHART_NOW, t + pixelSeconds), 0);
    QApplication::processEvents();
    ASSERT_FALSE(paints.regions.empty());
    EXPECT_EQ(paints.regions.back(), QRegion(chart->rect()));
    EXPECT_EQ(Drawing(TIMED).xMax, (t + pixelSeconds) * 1000);
    chart->removeEventFilter(&paints);
}

// A chart that cannot be seen whole (a window over part of it) draws its new axes at the
// first pass after its clock moves on, not at the pass after: what shows of it is then what a
// whole new drawing shows.
TEST_F(StripChartTest, AChartPartlyCoveredDrawsItsNewTimeAtOnce) {
    ASSERT_EQ(SetCtrlAttribute(panel, TIMED, ATTR_TIME_SPAN, 120.0), 0);
    const double t0 = 1.8e9;
    for (int i = 0; i < 240; ++i) {
        const double v = 10 + 3 * std::sin(i / 7.0);
        ASSERT_EQ(PlotStripChartAt(panel, TIMED, t0 + i * 0.5, &v, 1), 0);
    }
    QWidget* chart = ShowTimedChart();
    ASSERT_NE(chart, nullptr);
    const QRect at(chart->mapTo(chart->window(), QPoint(0, 0)), chart->size());
    QWidget cover(chart->window()); // opaque, over the chart's lower half
    cover.setAutoFillBackground(true);
    cover.setGeometry(at.x(), at.y() + at.height() / 2, at.width(), at.height());
    cover.show();
    QApplication::processEvents();

    ASSERT_EQ(SetCtrlAttribute(panel, TIMED, ATTR_CHART_NOW, t0 + 150), 0);
    QApplication::processEvents();
    const QSize seen(at.width(), at.height() / 2);
    EXPECT_EQ(OnScreen(chart, seen), Fresh(chart, seen));
}

TEST_F(StripChartTest, HeldUpdatesLeaveTheChartUndrawnUntilTheirRelease) {
    DisplayPanel(panel);
    QApplication::processEvents();
    const double pair[] = {3, 10};
    HoldIndicatorUpdates(1);
    ASSERT_EQ(PlotStripChart(panel, CHART, pair, 2), 0);
    QApplication::processEvents();
    const long paints = Drawing().paints;
    EXPECT_TRUE(SeriesPoints(0).isEmpty());
    HoldIndicatorUpdates(0);
    QApplication::processEvents();
    EXPECT_GT(Drawing().paints, paints);
    EXPECT_EQ(SeriesPoints(0).size(), 1);
}

// Points a chart may get from a damaged record or a clock set back: not finite, enormous,
// at the same time, or earlier than the one before. The chart keeps drawing, with finite
// axes, the bad values left out.
TEST_F(StripChartTest, OddPointsAndAClockSetBackLeaveTheChartDrawing) {
    ASSERT_EQ(SetCtrlAttribute(panel, TIMED, ATTR_TIME_SPAN, 120.0), 0);
    ASSERT_EQ(SetCtrlAttribute(panel, TIMED, ATTR_GAP_SECONDS, 3.0), 0);
    DisplayPanel(panel);
    const double t0 = 1.8e9, inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<double, double>> points = {
        {0, 5},   {1, std::nan("")}, {2, inf},      {3, -inf}, {4, 3.4e38}, {4, -3.4e38},
        {5, 6},   {5.5, 1e308},      {5.6, -1e308}, {2, 7},    {2.5, 8},    {60, 9},
        {61, 10}, {-1e9, 11},        {62, 12},      {62, 12},  {63, 1e-300}};
    for (const auto& [t, v] : points) {
        ASSERT_EQ(PlotStripChartAt(panel, TIMED, t0 + t, &v, 1), 0);
        QApplication::processEvents();
        const StripChartDrawing d = Drawing(TIMED);
        EXPECT_TRUE(std::isfinite(d.yMin) && std::isfinite(d.yMax) && d.yMin < d.yMax)
            << "after the point at " << t;
        for (const QList<QPointF>& run : d.lines.at(0))
            for (const QPointF& q : run)
                EXPECT_TRUE(std::isfinite(q.y()));
    }
    EXPECT_EQ(PlotStripChartAt(panel, TIMED, std::nan(""), &points[0].second, 1), UIE_BAD_INDEX);
    ASSERT_EQ(SetCtrlAttribute(panel, TIMED, ATTR_CHART_NOW, t0 + 1e6), 0);
    QApplication::processEvents();
    EXPECT_TRUE(Drawing(TIMED).lines.at(0).empty()) << "everything scrolled out";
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
    const double lo = Drawing().yMin, hi = Drawing().yMax;
    plot(10.45);
    EXPECT_EQ(Drawing().yMin, lo);
    EXPECT_EQ(Drawing().yMax, hi);
    EXPECT_EQ(SeriesPoints(0).back(), QPointF(3, 10.45));
    plot(40.0);
    EXPECT_GE(Drawing().yMax, 40.0);
    EXPECT_EQ(SeriesPoints(0).back(), QPointF(3, 40.0));
    for (double flow : {2.0, 2.1, 2.2, 2.3})
        plot(flow);
    EXPECT_LT(Drawing().yMax, 40.0) << "the spike scrolled out";
    EXPECT_LE(Drawing().yMin, 2.0);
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
