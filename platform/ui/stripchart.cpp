// Strip charts over Qt Charts. The panel file holds a placeholder QWidget (property ctrlKind
// "stripchart", its traces named by the property "traces", "pointsPerScreen" optional); the
// loader puts a chart view into it. The points are kept here and handed to the chart's series
// only while the chart is shown: at the next pass of the event loop, or when it comes into view;
// a line of more points than the chart has pixel columns is thinned to the lowest and highest
// point of each column's worth, so that a redraw costs the same at any span.
//
// A time chart (property "timeAxis") places each point at its time under HH:MM labels; points
// further apart than the gap are not joined, so a silence shows as a break in the line: each
// run of joined points is a line series of its own, and a point alone a dot.
#include "platform/ui/ui_internal.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QEvent>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <QScatterSeries>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

namespace {

const char kChartName[] = "_orlixStripChart";
constexpr int kMaxPointsPerScreen = 100000;

// The smallest and the largest finite value seen.
struct Extent {
    double lo = 0, hi = 0;
    bool any = false;
    void add(double v) {
        lo = any ? std::min(lo, v) : v;
        hi = any ? std::max(hi, v) : v;
        any = true;
    }
};

// A line being thinned for its series.
struct Line {
    const std::deque<double>& d;
    double x0;                   // x of the oldest point
    const std::deque<double>* t; // the points' times, for a time chart (x in ms)
    QList<QPointF> points;
    size_t newest; // index of the newest finite point, d.size() while there is none
    double x(size_t i) const { return t ? (*t)[i] * 1000.0 : x0 + static_cast<double>(i); }
    // A point level with the two before it only moves the end of that flat stretch (a
    // steady set-point is drawn with a few points).
    void add(size_t i) {
        const QPointF p(x(i), d[i]);
        const qsizetype n = points.size();
        if (n >= 2 && points[n - 1].y() == p.y() && points[n - 2].y() == p.y())
            points.back() = p;
        else
            points.append(p);
    }
};

// The lowest and the highest finite point of d[begin, end), in time order.
void addBucket(Line* line, size_t begin, size_t end, Extent* extent) {
    const std::deque<double>& d = line->d;
    size_t lo = end, hi = end;
    for (size_t j = begin; j < end; ++j) {
        if (!std::isfinite(d[j])) continue;
        if (lo == end || d[j] < d[lo]) lo = j;
        if (hi == end || d[j] > d[hi]) hi = j;
        line->newest = j;
    }
    if (lo == end) return;
    extent->add(d[lo]);
    extent->add(d[hi]);
    line->add(std::min(lo, hi));
    if (hi != lo) line->add(std::max(lo, hi));
}

// What a line hands to its series: at most the lowest and the highest point of each bucket
// of `width` points, in time order, and the newest point. Buckets are counted from the
// first point ever plotted (`first` is the number of that point's predecessors that have
// scrolled out), so a bucket keeps its points while the chart scrolls; a spike inside a
// bucket is still drawn. Values that are not finite leave a gap in the data, not a point.
// A time chart thins each run of joined points [begin, end) on its own.
QList<QPointF> decimate(const std::deque<double>& d, double x0, const std::deque<double>* t,
                        size_t begin, size_t end, long long first, long long width,
                        Extent* extent) {
    Line line{d, x0, t, {}, d.size()};
    line.points.reserve(
        static_cast<qsizetype>(2 * ((end - begin) / static_cast<size_t>(width) + 2)));
    for (size_t i = begin; i < end;) {
        const long long next = ((first + static_cast<long long>(i)) / width + 1) * width - first;
        const size_t stop = std::min(end, static_cast<size_t>(next));
        addBucket(&line, i, stop, extent);
        i = stop;
    }
    if (line.newest != d.size() && line.points.back().x() != line.x(line.newest))
        line.add(line.newest);
    return std::move(line.points);
}

// Where a time chart's line breaks: the first index of each run of points no further apart
// than `gap`, and d.size() at the end.
std::vector<size_t> runStarts(const std::deque<double>& t, size_t n, double gap) {
    std::vector<size_t> starts{0};
    for (size_t i = 1; i < n; ++i)
        if (gap > 0 && t[i] - t[i - 1] > gap) starts.push_back(i);
    starts.push_back(n);
    return starts;
}

class StripChart : public QObject {
  public:
    explicit StripChart(QWidget* placeholder) : QObject(placeholder), placeholder_(placeholder) {
        setObjectName(kChartName);
        QStringList names = placeholder->property("traces").toString().split(QLatin1Char(','));
        const QVariant points = placeholder->property("pointsPerScreen");
        if (points.isValid()) pointsPerScreen_ = std::clamp(points.toInt(), 2, kMaxPointsPerScreen);
        timed_ = placeholder->property("timeAxis").toBool();
        build(names);
        placeholder->installEventFilter(this);
    }

    int traces() const { return static_cast<int>(data_.size()); }
    int pointsPerScreen() const { return pointsPerScreen_; }
    bool timed() const { return timed_; }

    void plot(const double* values, int count) {
        const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        for (int at = 0; at + traces() <= count; at += traces())
            plotAt(timed_ ? now : 0, values + at);
        changed();
    }
    // One value per trace, at `time` (a time chart; others take it as the next point).
    void plotAt(double time, const double* values) {
        for (int t = 0; t < traces(); ++t)
            data_[static_cast<size_t>(t)].push_back(values[t]);
        if (timed_) {
            times_.push_back(time);
            if (time > now_) now_ = time;
        }
        trim();
        changed();
    }
    void clear() {
        for (auto& d : data_)
            d.clear();
        times_.clear();
        scrolled_ = 0;
        changed();
    }
    void setPointsPerScreen(int n) {
        pointsPerScreen_ = std::clamp(n, 2, kMaxPointsPerScreen);
        trim();
        changed();
    }
    int setTimeAttribute(int attribute, double v) {
        if (!timed_) return UIE_BAD_ATTRIBUTE;
        if (attribute == ATTR_TIME_SPAN && v > 0)
            span_ = v;
        else if (attribute == ATTR_GAP_SECONDS && v >= 0)
            gap_ = v;
        else if (attribute == ATTR_CHART_NOW)
            now_ = v;
        else
            return UIE_BAD_INDEX;
        trim();
        changed();
        return 0;
    }
    int timeAttribute(int attribute, double* v) const {
        if (!timed_) return UIE_BAD_ATTRIBUTE;
        *v = attribute == ATTR_TIME_SPAN ? span_ : attribute == ATTR_GAP_SECONDS ? gap_ : now_;
        return 0;
    }
    const std::deque<double>& points(int trace) const { return data_[static_cast<size_t>(trace)]; }
    int segments(int trace) const {
        if (!timed_) return data_[static_cast<size_t>(trace)].empty() ? 0 : 1;
        return static_cast<int>(runStarts(times_, times_.size(), gap_).size()) - 1;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != placeholder_) return QObject::eventFilter(watched, event);
        if (event->type() == QEvent::Show && dirty_) refresh();
        // A new width may call for another number of buckets.
        if (event->type() == QEvent::Resize && placeholder_->isVisible()) changed();
        return QObject::eventFilter(watched, event);
    }

  private:
    struct Trace {
        QString name;
        QPen pen;
        std::vector<QLineSeries*> lines; // the first one is in the legend
        QScatterSeries* dots = nullptr;  // points alone (time chart)
    };

    void build(const QStringList& names) {
        chart_ = new QChart;
        chart_->setBackgroundRoundness(0);
        chart_->setMargins(QMargins(4, 4, 4, 4));
        chart_->legend()->setAlignment(Qt::AlignBottom);
        if (timed_) {
            auto* axis = new QDateTimeAxis;
            axis->setFormat(QStringLiteral("HH:mm"));
            axis->setTickCount(6);
            x_ = axis;
        } else {
            auto* axis = new QValueAxis;
            axis->setLabelsVisible(false);
            axis->setTickCount(2);
            x_ = axis;
        }
        y_ = new QValueAxis;
        y_->setLabelFormat(QStringLiteral("%.3g"));
        chart_->addAxis(x_, Qt::AlignBottom);
        chart_->addAxis(y_, Qt::AlignLeft);
        traces_.resize(static_cast<size_t>(names.size()));
        for (int i = 0; i < names.size(); ++i) {
            Trace& t = traces_[static_cast<size_t>(i)];
            t.name = names[i].trimmed();
            addLine(t, i);
        }
        data_.resize(traces_.empty() ? 1 : traces_.size());
        auto* view = new QChartView(chart_, placeholder_);
        view->setRenderHint(QPainter::Antialiasing);
        view->setFocusPolicy(Qt::NoFocus);
        auto* layout = new QVBoxLayout(placeholder_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        refresh();
    }

    void attach(QXYSeries* s, bool inLegend) {
        chart_->addSeries(s);
        s->attachAxis(x_);
        s->attachAxis(y_);
        if (!inLegend)
            for (QLegendMarker* m : chart_->legend()->markers(s))
                m->setVisible(false);
    }

    // A trace's first line takes the theme's colour; its further lines and dots take the same.
    QLineSeries* addLine(Trace& t, int index) {
        auto* s = new QLineSeries;
        const bool first = t.lines.empty();
        s->setName(t.name);
        attach(s, first);
        if (first) {
            t.pen = s->pen();
            if (index > 0) t.pen.setStyle(Qt::DashLine);
        }
        s->setPen(t.pen);
        t.lines.push_back(s);
        return s;
    }

    QScatterSeries* dotsOf(Trace& t) {
        if (t.dots) return t.dots;
        t.dots = new QScatterSeries;
        t.dots->setMarkerSize(5);
        t.dots->setColor(t.pen.color());
        t.dots->setBorderColor(t.pen.color());
        attach(t.dots, false);
        return t.dots;
    }

    // Points beyond the screen scroll out at the left; on a time chart also those older than
    // the span.
    void trim() {
        auto dropOldest = [this] {
            for (auto& d : data_)
                if (!d.empty()) d.pop_front();
            if (!times_.empty()) times_.pop_front();
            ++scrolled_;
        };
        while (static_cast<int>(data_[0].size()) > pointsPerScreen_)
            dropOldest();
        while (timed_ && !times_.empty() && times_.front() < now_ - span_)
            dropOldest();
    }

    // Drawn at the next pass of the event loop, once for any number of plots before it; a
    // hidden chart is drawn when it comes into view.
    void changed() {
        if (dirty_) return;
        dirty_ = true;
        if (!placeholder_->isVisible()) return;
        QTimer::singleShot(0, this, [this] {
            if (dirty_ && placeholder_->isVisible()) refresh();
        });
    }

    // Points a bucket holds: one bucket for two pixel columns of the plot area, so a line
    // hands its series at most about one point per column, whatever the span.
    long long bucketWidth() const {
        int pixels = static_cast<int>(chart_->plotArea().width());
        if (pixels < 16) pixels = placeholder_->width();
        const long long buckets = std::clamp(pixels / 2, 64, 2048);
        return std::max(1LL, (pointsPerScreen_ + buckets - 1) / buckets);
    }

    // The runs of joined points of one trace, thinned; a time chart breaks at every gap.
    std::vector<QList<QPointF>> linesOf(size_t t, long long width, Extent* extent) const {
        const std::deque<double>& d = data_[t];
        const double x0 = pointsPerScreen_ - static_cast<double>(d.size());
        if (!timed_) return {decimate(d, x0, nullptr, 0, d.size(), scrolled_, width, extent)};
        std::vector<QList<QPointF>> out;
        const std::vector<size_t> starts = runStarts(times_, d.size(), gap_);
        for (size_t r = 0; r + 1 < starts.size(); ++r)
            out.push_back(
                decimate(d, x0, &times_, starts[r], starts[r + 1], scrolled_, width, extent));
        return out;
    }

    // The newest point at the right edge (a time chart: the chart's time); the y axis spans what
    // is shown, at least 1 wide. Each series is laid out once: the axes change (if at all) while
    // the series are empty.
    void refresh() {
        dirty_ = false;
        Extent extent;
        const long long width = bucketWidth();
        std::vector<std::vector<QList<QPointF>>> lines;
        for (size_t t = 0; t < traces_.size(); ++t)
            lines.push_back(linesOf(t, width, &extent));
        setAxes(extent);
        for (size_t t = 0; t < traces_.size(); ++t)
            show(traces_[t], static_cast<int>(t), lines[t]);
    }

    // Runs of two points or more are lines, the first run in the trace's first series; a point
    // alone is a dot. Series left over are emptied.
    void show(Trace& t, int index, const std::vector<QList<QPointF>>& runs) {
        size_t line = 0;
        QList<QPointF> dots;
        for (const QList<QPointF>& run : runs) {
            if (timed_ && run.size() == 1) {
                dots.append(run.front());
                continue;
            }
            QLineSeries* s = line < t.lines.size() ? t.lines[line] : addLine(t, index);
            s->replace(run);
            ++line;
        }
        for (; line < t.lines.size(); ++line)
            if (t.lines[line]->count() > 0) t.lines[line]->clear();
        if (!dots.isEmpty() || t.dots) dotsOf(t)->replace(dots);
    }

    void setAxes(const Extent& e) {
        double lo = e.lo, hi = e.hi;
        if (hi - lo < 1) {
            double mid = (hi + lo) / 2;
            lo = mid - 0.5;
            hi = mid + 0.5;
        }
        // Values that are never negative (a flow) keep the axis from going below zero.
        double pad = (hi - lo) * 0.05;
        lo = lo >= 0 ? std::max(0.0, lo - pad) : lo - pad;
        hi += pad;
        const double xEnd = timed_ ? now_ : pointsPerScreen_ - 1;
        const double xSpan = timed_ ? span_ : pointsPerScreen_ - 1;
        if (axesSet_ && lo == yLo_ && hi == yHi_ && xEnd == xEnd_ && xSpan == xSpan_) return;
        if (axesSet_ && xEnd == xEnd_ && xSpan == xSpan_ && sameNiceRange(lo, hi)) {
            yLo_ = lo;
            yHi_ = hi;
            return;
        }
        for (Trace& t : traces_) {
            for (QLineSeries* s : t.lines)
                s->clear();
            if (t.dots) t.dots->clear();
        }
        if (auto* time = qobject_cast<QDateTimeAxis*>(x_)) {
            // Labels at least a minute apart, so that no two read the same.
            time->setTickCount(static_cast<int>(std::clamp(std::round(xSpan / 60) + 1, 2.0, 6.0)));
            time->setRange(QDateTime::fromMSecsSinceEpoch(std::llround((xEnd - xSpan) * 1000)),
                           QDateTime::fromMSecsSinceEpoch(std::llround(xEnd * 1000)));
        } else {
            x_->setRange(0, xEnd);
        }
        y_->setRange(lo, hi);
        y_->applyNiceNumbers();
        axesSet_ = true;
        yLo_ = lo;
        yHi_ = hi;
        xEnd_ = xEnd;
        xSpan_ = xSpan;
    }

    // Whether the y axis would show the same nice range and ticks for [lo, hi] as it does: a
    // range that moves a little inside it (a flow that wanders) re-lays nothing out.
    bool sameNiceRange(double lo, double hi) {
        probe_.setTickCount(y_->tickCount());
        probe_.setRange(lo, hi);
        probe_.applyNiceNumbers();
        return probe_.min() == y_->min() && probe_.max() == y_->max() &&
               probe_.tickCount() == y_->tickCount();
    }

    QWidget* placeholder_;
    QChart* chart_ = nullptr;
    QValueAxis probe_; // works out nice numbers, never shown
    QAbstractAxis* x_ = nullptr;
    QValueAxis* y_ = nullptr;
    std::vector<Trace> traces_;
    std::vector<std::deque<double>> data_;
    std::deque<double> times_; // a time chart: the time of each point, WallClock() seconds
    long long scrolled_ = 0;   // points of each trace that scrolled out since the last clear
    int pointsPerScreen_ = 100;
    bool timed_ = false;
    double span_ = 300; // a time chart: seconds shown, up to now_
    double now_ = 0;
    double gap_ = 0; // a time chart: points further apart are not joined (0: always joined)
    bool dirty_ = false;
    // The axes as last set: the range asked for, before the nice numbers.
    bool axesSet_ = false;
    double yLo_ = 0, yHi_ = 0;
    double xEnd_ = 0, xSpan_ = 0;
};

StripChart* chartOf(QWidget* w) {
    static const QString name = QString::fromLatin1(kChartName); // made once, not per plot
    return w ? w->findChild<StripChart*>(name, Qt::FindDirectChildrenOnly) : nullptr;
}

StripChart* chartOf(int panel, int control, int* err) {
    ui::Control* c = ui::findControl(panel, control, err);
    if (!c) return nullptr;
    StripChart* chart = c->kind == CTRL_STRIPCHART ? chartOf(c->widget) : nullptr;
    if (!chart) *err = UIE_BAD_CONTROL;
    return chart;
}

} // namespace

namespace ui {

void makeStripChart(QWidget* placeholder) {
    if (!chartOf(placeholder)) new StripChart(placeholder);
}

int stripChartAttribute(QWidget* w, int attribute, double value) {
    StripChart* chart = chartOf(w);
    if (!chart) return UIE_BAD_CONTROL;
    if (!std::isfinite(value)) return UIE_BAD_INDEX;
    if (attribute != ATTR_POINTS_PER_SCREEN) return chart->setTimeAttribute(attribute, value);
    chart->setPointsPerScreen(static_cast<int>(std::clamp(value, 2.0, 1e6)));
    return 0;
}

int stripChartAttribute(QWidget* w, int attribute, double* value) {
    StripChart* chart = chartOf(w);
    if (!chart) return UIE_BAD_CONTROL;
    if (attribute != ATTR_POINTS_PER_SCREEN) return chart->timeAttribute(attribute, value);
    *value = chart->pointsPerScreen();
    return 0;
}

} // namespace ui

int PlotStripChart(int panel, int control, const double* values, int count) {
    int err = 0;
    StripChart* chart = chartOf(panel, control, &err);
    if (!chart) return err;
    if (count < 0 || (count > 0 && !values) || count % chart->traces() != 0) return UIE_BAD_INDEX;
    chart->plot(values, count);
    return 0;
}

int ClearStripChart(int panel, int control) {
    int err = 0;
    StripChart* chart = chartOf(panel, control, &err);
    if (!chart) return err;
    chart->clear();
    return 0;
}

int GetStripChartPoints(int panel, int control, int trace, double* values, int max) {
    int err = 0;
    StripChart* chart = chartOf(panel, control, &err);
    if (!chart) return err;
    if (trace < 0 || trace >= chart->traces() || max < 0 || (max > 0 && !values))
        return UIE_BAD_INDEX;
    const std::deque<double>& d = chart->points(trace);
    std::copy_n(d.begin(), std::min(max, static_cast<int>(d.size())), values);
    return static_cast<int>(d.size());
}

int PlotStripChartAt(int panel, int control, double time, const double* values, int count) {
    int err = 0;
    StripChart* chart = chartOf(panel, control, &err);
    if (!chart) return err;
    if (!values || count != chart->traces() || !std::isfinite(time)) return UIE_BAD_INDEX;
    chart->plotAt(time, values);
    return 0;
}

int GetStripChartSegments(int panel, int control, int trace) {
    int err = 0;
    StripChart* chart = chartOf(panel, control, &err);
    if (!chart) return err;
    if (trace < 0 || trace >= chart->traces()) return UIE_BAD_INDEX;
    return chart->segments(trace);
}
