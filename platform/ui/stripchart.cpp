// Strip charts over Qt Charts. The panel file holds a placeholder QWidget (property ctrlKind
// "stripchart", its traces named by the property "traces", "pointsPerScreen" optional); the
// loader puts a chart view into it. The points are kept here and handed to the chart's series
// only while the chart is shown: at the next pass of the event loop, or when it comes into view.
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
            std::deque<double>& d = data_[static_cast<size_t>(i % traces())];
            d.push_back(values[i]);
            if (static_cast<int>(d.size()) > pointsPerScreen_) d.pop_front();
        }
        changed();
    }
    void clear() {
        for (auto& d : data_)
            d.clear();
        changed();
    }
    void setPointsPerScreen(int n) {
        pointsPerScreen_ = std::clamp(n, 2, kMaxPointsPerScreen);
        for (auto& d : data_)
            while (static_cast<int>(d.size()) > pointsPerScreen_)
                d.pop_front();
        changed();
    }
    const std::deque<double>& points(int trace) const { return data_[static_cast<size_t>(trace)]; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == placeholder_ && event->type() == QEvent::Show && dirty_) refresh();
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

    // Drawn at the next pass of the event loop, once for any number of plots before it.
    void changed() {
        if (dirty_) return;
        dirty_ = true;
        QTimer::singleShot(0, this, [this] {
            if (dirty_ && placeholder_->isVisible()) refresh();
        });
    }

    // The newest point at the right edge; the y axis spans what is shown, at least 1 wide.
    void refresh() {
        dirty_ = false;
        double lo = 0, hi = 0;
        bool any = false;
        for (size_t t = 0; t < series_.size(); ++t) {
            const std::deque<double>& d = data_[t];
            QList<QPointF> points;
            points.reserve(static_cast<qsizetype>(d.size()));
            double x = pointsPerScreen_ - static_cast<double>(d.size());
            for (double v : d) {
                if (std::isfinite(v)) {
                    points.append(QPointF(x, v));
                    lo = any ? std::min(lo, v) : v;
                    hi = any ? std::max(hi, v) : v;
                    any = true;
                }
                x += 1;
            }
            series_[t]->replace(points);
        }
        x_->setRange(0, pointsPerScreen_ - 1);
        if (hi - lo < 1) {
            double mid = (hi + lo) / 2;
            lo = mid - 0.5;
            hi = mid + 0.5;
        }
        // Values that are never negative (a flow) keep the axis from going below zero.
        double pad = (hi - lo) * 0.05;
        y_->setRange(lo >= 0 ? std::max(0.0, lo - pad) : lo - pad, hi + pad);
        y_->applyNiceNumbers();
    }

    QWidget* placeholder_;
    QChart* chart_ = nullptr;
    QValueAxis* x_ = nullptr;
    QValueAxis* y_ = nullptr;
    std::vector<QLineSeries*> series_;
    std::vector<std::deque<double>> data_;
    int pointsPerScreen_ = 100;
    bool dirty_ = false;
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
