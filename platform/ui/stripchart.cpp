// Strip charts over Qt Charts. The panel file holds a placeholder QWidget (property ctrlKind
// "stripchart", its traces named by the property "traces", "pointsPerScreen" optional); the
// loader puts a chart view into it. The points are kept here and handed to the chart's series
// only while the chart is shown: at the next pass of the event loop, or when it comes into view;
// a line of more points than the chart has pixel columns is thinned to the lowest and highest
// point of each column's worth, so that a redraw costs the same at any span.
#include "platform/ui/ui_internal.h"

#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QLineSeries>
#include <QPen>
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
    double x0; // x of the oldest point
    QList<QPointF> points;
    size_t newest; // index of the newest finite point, d.size() while there is none
    // A point level with the two before it only moves the end of that flat stretch (a
    // steady set-point is drawn with a few points).
    void add(size_t i) {
        const QPointF p(x0 + static_cast<double>(i), d[i]);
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
QList<QPointF> decimate(const std::deque<double>& d, double x0, long long first, long long width,
                        Extent* extent) {
    Line line{d, x0, {}, d.size()};
    line.points.reserve(static_cast<qsizetype>(2 * (d.size() / static_cast<size_t>(width) + 2)));
    for (size_t i = 0; i < d.size();) {
        const long long next = ((first + static_cast<long long>(i)) / width + 1) * width - first;
        const size_t end = std::min(d.size(), static_cast<size_t>(next));
        addBucket(&line, i, end, extent);
        i = end;
    }
    const double newestX = x0 + static_cast<double>(line.newest);
    if (line.newest != d.size() && line.points.back().x() != newestX) line.add(line.newest);
    return std::move(line.points);
}

class StripChart : public QObject {
  public:
    explicit StripChart(QWidget* placeholder) : QObject(placeholder), placeholder_(placeholder) {
        setObjectName(kChartName);
        QStringList names = placeholder->property("traces").toString().split(QLatin1Char(','));
        const QVariant points = placeholder->property("pointsPerScreen");
        if (points.isValid()) pointsPerScreen_ = std::clamp(points.toInt(), 2, kMaxPointsPerScreen);
        build(names);
        placeholder->installEventFilter(this);
    }

    int traces() const { return static_cast<int>(data_.size()); }
    int pointsPerScreen() const { return pointsPerScreen_; }

    void plot(const double* values, int count) {
        for (int i = 0; i < count; ++i) {
            data_[static_cast<size_t>(i % traces())].push_back(values[i]);
            if (i % traces() == traces() - 1) trim();
        }
        changed();
    }
    void clear() {
        for (auto& d : data_)
            d.clear();
        scrolled_ = 0;
        changed();
    }
    void setPointsPerScreen(int n) {
        pointsPerScreen_ = std::clamp(n, 2, kMaxPointsPerScreen);
        trim();
        changed();
    }
    const std::deque<double>& points(int trace) const { return data_[static_cast<size_t>(trace)]; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != placeholder_) return QObject::eventFilter(watched, event);
        if (event->type() == QEvent::Show && dirty_) refresh();
        // A new width may call for another number of buckets.
        if (event->type() == QEvent::Resize && placeholder_->isVisible()) changed();
        return QObject::eventFilter(watched, event);
    }

  private:
    void build(const QStringList& names) {
        chart_ = new QChart;
        chart_->setBackgroundRoundness(0);
        chart_->setMargins(QMargins(4, 4, 4, 4));
        chart_->legend()->setAlignment(Qt::AlignBottom);
        x_ = new QValueAxis;
        x_->setLabelsVisible(false);
        x_->setTickCount(2);
        y_ = new QValueAxis;
        y_->setLabelFormat(QStringLiteral("%.3g"));
        chart_->addAxis(x_, Qt::AlignBottom);
        chart_->addAxis(y_, Qt::AlignLeft);
        for (int i = 0; i < names.size(); ++i) {
            auto* s = new QLineSeries;
            s->setName(names[i].trimmed());
            if (i > 0) {
                QPen pen = s->pen();
                pen.setStyle(Qt::DashLine);
                s->setPen(pen);
            }
            chart_->addSeries(s);
            s->attachAxis(x_);
            s->attachAxis(y_);
            series_.push_back(s);
        }
        data_.resize(series_.empty() ? 1 : series_.size());
        auto* view = new QChartView(chart_, placeholder_);
        view->setRenderHint(QPainter::Antialiasing);
        view->setFocusPolicy(Qt::NoFocus);
        auto* layout = new QVBoxLayout(placeholder_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        refresh();
    }

    // Points beyond the screen scroll out at the left.
    void trim() {
        for (size_t t = 0; t < data_.size(); ++t)
            while (static_cast<int>(data_[t].size()) > pointsPerScreen_) {
                data_[t].pop_front();
                scrolled_ += t == 0;
            }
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

    // The newest point at the right edge; the y axis spans what is shown, at least 1 wide.
    // Each series is laid out once: the axes change (if at all) while the series are empty.
    void refresh() {
        dirty_ = false;
        Extent extent;
        const long long width = bucketWidth();
        std::vector<QList<QPointF>> lines;
        for (size_t t = 0; t < series_.size(); ++t) {
            const std::deque<double>& d = data_[t];
            lines.push_back(decimate(d, pointsPerScreen_ - static_cast<double>(d.size()), scrolled_,
                                     width, &extent));
        }
        setAxes(extent);
        for (size_t t = 0; t < series_.size(); ++t)
            series_[t]->replace(lines[t]);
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
        if (axesSet_ && lo == yLo_ && hi == yHi_ && pointsPerScreen_ == xPoints_) return;
        if (axesSet_ && pointsPerScreen_ == xPoints_ && sameNiceRange(lo, hi)) {
            yLo_ = lo;
            yHi_ = hi;
            return;
        }
        for (QLineSeries* s : series_)
            s->clear();
        x_->setRange(0, pointsPerScreen_ - 1);
        y_->setRange(lo, hi);
        y_->applyNiceNumbers();
        axesSet_ = true;
        yLo_ = lo;
        yHi_ = hi;
        xPoints_ = pointsPerScreen_;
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
    QValueAxis* x_ = nullptr;
    QValueAxis* y_ = nullptr;
    std::vector<QLineSeries*> series_;
    std::vector<std::deque<double>> data_;
    long long scrolled_ = 0; // points of each trace that scrolled out since the last clear
    int pointsPerScreen_ = 100;
    bool dirty_ = false;
    // The axes as last set: the range asked for, before the nice numbers.
    bool axesSet_ = false;
    double yLo_ = 0, yHi_ = 0;
    int xPoints_ = 0;
};

StripChart* chartOf(QWidget* w) {
    return w ? w->findChild<StripChart*>(QLatin1String(kChartName), Qt::FindDirectChildrenOnly)
             : nullptr;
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
    if (attribute != ATTR_POINTS_PER_SCREEN) return UIE_BAD_ATTRIBUTE;
    if (!std::isfinite(value)) return UIE_BAD_INDEX;
    chart->setPointsPerScreen(static_cast<int>(std::clamp(value, 2.0, 1e6)));
    return 0;
}

int stripChartAttribute(QWidget* w, int attribute, double* value) {
    StripChart* chart = chartOf(w);
    if (!chart) return UIE_BAD_CONTROL;
    if (attribute != ATTR_POINTS_PER_SCREEN) return UIE_BAD_ATTRIBUTE;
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
