// Strip charts, drawn by the chart itself. The panel file holds a placeholder QWidget (property
// ctrlKind "stripchart", its traces named by the property "traces", "pointsPerScreen"
// optional); the loader puts the chart into it. The points are kept here and laid out for the
// screen only while the chart is shown: at its next paint, once for any number of plots before
// it. A line of more points than the chart has pixel columns is thinned to the lowest and
// highest point of each column's worth, so that a redraw costs the same at any span. What
// changes only with the size or the value axis (the ground, the value grid and its labels, the
// legend) is drawn once into a picture that each paint copies. A time chart keeps its time axis
// until the clock has moved on by a pixel's worth of time; until then a new point draws again
// only the strips of the lines that it changes (the newest buckets, and the oldest when
// points leave the span).
//
// A time chart (property "timeAxis") places each point at its time under HH:MM labels; points
// further apart than the gap are not joined, so a silence shows as a break in the line: each
// run of joined points is a line of its own, and a point alone a dot.
#include "platform/qt_access.h"
#include "platform/ui/ui_internal.h"

#include <QDateTime>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QStaticText>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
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

// A queue of values in one block that doubles when full and is reused: a point added to a
// full chart allocates nothing.
template <class T> class Ring {
  public:
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const T& operator[](size_t i) const { return buf_[(head_ + i) & (buf_.size() - 1)]; }
    const T& front() const { return (*this)[0]; }
    void push_back(T v) {
        if (size_ == buf_.size()) grow();
        buf_[(head_ + size_) & (buf_.size() - 1)] = v;
        ++size_;
    }
    void pop_front() {
        head_ = (head_ + 1) & (buf_.size() - 1);
        --size_;
    }
    void clear() { head_ = size_ = 0; }

  private:
    void grow() {
        std::vector<T> bigger(std::max<size_t>(64, buf_.size() * 2));
        for (size_t i = 0; i < size_; ++i)
            bigger[i] = (*this)[i];
        buf_.swap(bigger);
        head_ = 0;
    }
    std::vector<T> buf_; // a power of two long
    size_t head_ = 0, size_ = 0;
};

// A point chosen to be drawn: its place counted from the first point plotted since the chart
// was cleared, and its value.
struct Pick {
    long long at;
    double v;
};

// How points are put into buckets: by their time on a time chart (buckets `seconds` long,
// counted from 1970), by their place on others (`width` points a bucket, counted from the
// first point plotted), so that a bucket keeps its points while the chart scrolls. A bucket
// is split where a run of joined points begins (`breaks`, ascending places).
struct Buckets {
    const Ring<double>* times = nullptr;
    double seconds = 1;
    long long width = 1;
    long long first = 0; // the place of the oldest point kept
    const std::deque<long long>* breaks = nullptr;

    long long key(long long at) const {
        if (!times) return at / width;
        return static_cast<long long>(
            std::floor((*times)[static_cast<size_t>(at - first)] / seconds));
    }
    bool same(const Buckets& o) const { return seconds == o.seconds && width == o.width; }
    // The first break after `at`, if any.
    std::deque<long long>::const_iterator breakAfter(long long at) const {
        return std::upper_bound(breaks->begin(), breaks->end(), at);
    }
};

// The points of a trace that are drawn: at most the lowest and the highest finite point of
// each bucket, in time order, and the newest point of each run; a spike inside a bucket is
// still drawn. The pieces (a bucket's points of one run) between the oldest piece (part
// scrolled out) and the newest (still filling) are thinned once and kept, so that a layout
// costs the same at any span. Values that are not finite leave a gap, not a point.
class Thinner {
  public:
    // Forget what was thinned: the points or the runs changed otherwise than by scrolling.
    void reset() {
        kept_.clear();
        upTo_ = -1;
    }

    const std::vector<Pick>& thin(const Ring<double>& d, const Buckets& b) {
        picks_.clear();
        const long long first = b.first, end = first + static_cast<long long>(d.size());
        if (end == first) return picks_;
        const long long headEnd = pieceEnd(b, first, end);
        const long long tailStart = std::max(headEnd, pieceStart(b, end));
        if (upTo_ < 0 || !b.same(keptBuckets_) || upTo_ > tailStart) {
            kept_.clear();
            keptBuckets_ = b;
            upTo_ = headEnd;
        }
        while (!kept_.empty() && kept_.front().at < headEnd)
            kept_.pop_front();
        upTo_ = std::max(upTo_, headEnd);
        pieces(d, b, upTo_, tailStart, &kept_);
        upTo_ = std::max(upTo_, tailStart);
        pieces(d, b, first, headEnd, &picks_);
        picks_.insert(picks_.end(), kept_.begin(), kept_.end());
        pieces(d, b, tailStart, end, &picks_);
        // The newest finite point ends the line.
        for (long long i = end - 1; i >= first; --i) {
            const double v = d[static_cast<size_t>(i - first)];
            if (!std::isfinite(v)) continue;
            if (picks_.empty() || picks_.back().at != i) picks_.push_back({i, v});
            break;
        }
        return picks_;
    }

  private:
    // Where the piece that begins at `from` ends.
    static long long pieceEnd(const Buckets& b, long long from, long long end) {
        auto br = b.breakAfter(from);
        const long long stop = br != b.breaks->end() ? std::min(end, *br) : end;
        const long long key = b.key(from);
        long long i = from + 1;
        while (i < stop && b.key(i) == key)
            ++i;
        return i;
    }

    // Where the piece that ends at `end` (the newest) begins.
    static long long pieceStart(const Buckets& b, long long end) {
        auto br = b.breakAfter(end - 1);
        const long long floor = br == b.breaks->begin() ? b.first : std::max(b.first, *(br - 1));
        const long long key = b.key(end - 1);
        long long i = end - 1;
        while (i > floor && b.key(i - 1) == key)
            --i;
        return i;
    }

    // The picks of [begin, end), piece by piece: a piece that ends where a run ends gives its
    // newest finite point too.
    template <class Out>
    static void pieces(const Ring<double>& d, const Buckets& b, long long begin, long long end,
                       Out* out) {
        for (long long a = begin; a < end;) {
            const long long stop = pieceEnd(b, a, end);
            auto br = b.breakAfter(a);
            piece(d, b.first, a, stop, br != b.breaks->end() && *br == stop, out);
            a = stop;
        }
    }

    template <class Out>
    static void piece(const Ring<double>& d, long long first, long long begin, long long end,
                      bool runEnds, Out* out) {
        long long lo = end, hi = end, newest = end;
        auto v = [&](long long i) { return d[static_cast<size_t>(i - first)]; };
        for (long long i = begin; i < end; ++i) {
            if (!std::isfinite(v(i))) continue;
            if (lo == end || v(i) < v(lo)) lo = i;
            if (hi == end || v(i) > v(hi)) hi = i;
            newest = i;
        }
        if (lo == end) return;
        out->push_back({std::min(lo, hi), v(std::min(lo, hi))});
        if (hi != lo) out->push_back({std::max(lo, hi), v(std::max(lo, hi))});
        if (runEnds && newest != std::max(lo, hi)) out->push_back({newest, v(newest)});
    }

    std::deque<Pick> kept_; // of the pieces before upTo_
    Buckets keptBuckets_;
    long long upTo_ = -1;
    std::vector<Pick> picks_;
};

// The traces' colours in order (the set-point and further traces dashed), the chart's own.
const QColor kTraceColours[] = {QColor(0x20, 0x9F, 0xDF), QColor(0x99, 0xCA, 0x53),
                                QColor(0xF6, 0xA6, 0x25), QColor(0x6D, 0x5F, 0xD5),
                                QColor(0xBF, 0x59, 0x3E)};
const QColor kGround(0xFF, 0xFF, 0xFF);
const QColor kGrid(0xE4, 0xE4, 0xE4);
const QColor kFrame(0xA8, 0xA8, 0xA8);
const QColor kLabel(0x40, 0x40, 0x40);
constexpr int kValueTicks = 5; // asked of the value axis; its nice numbers may give a few more
constexpr double kDotRadius = 2.5;

// 1, 2 or 5 times a power of ten: rounded up, or to the nearest.
double niceNumber(double x, bool up) {
    const double z = std::pow(10.0, std::floor(std::log10(x)));
    const double q = x / z;
    if (up) return (q <= 1 ? 1 : q <= 2 ? 2 : q <= 5 ? 5 : 10) * z;
    return (q < 1.5 ? 1 : q < 3 ? 2 : q < 7 ? 5 : 10) * z;
}

// The value axis: the range asked for, widened to whole steps of a nice number.
struct ValueAxis {
    double lo = 0, hi = 1, step = 0.25;
    int ticks = 0; // 0: not set yet
    bool operator==(const ValueAxis&) const = default;
    double at(int i) const {
        const double v = lo + i * step;
        return std::fabs(v) < step * 1e-9 ? 0.0 : v; // no "1e-17" for a zero
    }
};

ValueAxis niceAxis(double lo, double hi) {
    ValueAxis a;
    a.step = niceNumber(niceNumber(hi - lo, true) / (kValueTicks - 1), false);
    const double first = std::floor(lo / a.step), last = std::ceil(hi / a.step);
    a.ticks = static_cast<int>(last - first) + 1;
    a.lo = first * a.step;
    a.hi = last * a.step;
    return a;
}

// Labels of the time axis by the minute they name, made once per minute.
class MinuteLabels {
  public:
    const QStaticText& at(double seconds) {
        const long long minute = static_cast<long long>(std::floor(seconds / 60));
        for (const Entry& e : entries_)
            if (e.made && e.minute == minute) return e.text;
        Entry& e = entries_[next_++ % entries_.size()];
        e = {minute, true,
             QStaticText(
                 QDateTime::fromMSecsSinceEpoch(minute * 60000).toString(QStringLiteral("HH:mm")))};
        e.text.setTextFormat(Qt::PlainText);
        return e.text;
    }

  private:
    struct Entry {
        long long minute = 0;
        bool made = false;
        QStaticText text;
    };
    std::array<Entry, 8> entries_;
    size_t next_ = 0;
};

class StripChart : public QWidget {
  public:
    explicit StripChart(QWidget* placeholder) : QWidget(placeholder) {
        setObjectName(kChartName);
        setAttribute(Qt::WA_OpaquePaintEvent); // every pixel is painted
        setFocusPolicy(Qt::NoFocus);
        const QStringList names =
            placeholder->property("traces").toString().split(QLatin1Char(','));
        const QVariant points = placeholder->property("pointsPerScreen");
        if (points.isValid()) pointsPerScreen_ = std::clamp(points.toInt(), 2, kMaxPointsPerScreen);
        timed_ = placeholder->property("timeAxis").toBool();
        for (int i = 0; i < names.size(); ++i) {
            Trace t;
            t.name = names[i].trimmed();
            // One pixel wide at any scale: a wider pen costs a hundred times as much to stroke
            // when a long span's thinned line runs up and down every column.
            t.pen = QPen(kTraceColours[static_cast<size_t>(i) % std::size(kTraceColours)], 1);
            t.pen.setCosmetic(true);
            if (i > 0) t.pen.setStyle(Qt::DashLine);
            for (qreal dash : i > 0 ? t.pen.dashPattern() : QList<qreal>())
                t.dashLength += dash;
            traces_.push_back(std::move(t));
        }
        data_.resize(traces_.empty() ? 1 : traces_.size());
        auto* layout = new QVBoxLayout(placeholder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(this);
    }

    QSize sizeHint() const override { return {400, 220}; }
    QSize minimumSizeHint() const override { return {160, 100}; }

    int traces() const { return static_cast<int>(data_.size()); }
    int pointsPerScreen() const { return pointsPerScreen_; }
    bool timed() const { return timed_; }

    void plot(const double* values, int count) {
        const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        for (int at = 0; at + traces() <= count; at += traces())
            plotAt(timed_ ? now : 0, values + at);
    }
    // One value per trace, at `time` (a time chart; others take it as the next point).
    void plotAt(double time, const double* values) {
        for (int t = 0; t < traces(); ++t)
            data_[static_cast<size_t>(t)].push_back(values[t]);
        if (timed_) {
            times_.push_back(time);
            if (time > now_) now_ = time;
            const size_t n = times_.size();
            if (n >= 2 && gap_ > 0 && time - times_[n - 2] > gap_)
                breaks_.push_back(scrolled_ + static_cast<long long>(n) - 1);
        }
        trim();
        changed(true);
    }
    void clear() {
        for (auto& d : data_)
            d.clear();
        times_.clear();
        breaks_.clear();
        scrolled_ = 0;
        forget();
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
            setGap(v);
        else if (attribute == ATTR_CHART_NOW)
            now_ = v;
        else
            return UIE_BAD_INDEX;
        trim();
        changed(attribute == ATTR_CHART_NOW); // the clock alone moves as a new point does
        return 0;
    }
    int timeAttribute(int attribute, double* v) const {
        if (!timed_) return UIE_BAD_ATTRIBUTE;
        *v = attribute == ATTR_TIME_SPAN ? span_ : attribute == ATTR_GAP_SECONDS ? gap_ : now_;
        return 0;
    }
    const Ring<double>& points(int trace) const { return data_[static_cast<size_t>(trace)]; }
    int segments(int trace) const {
        if (data_[static_cast<size_t>(trace)].empty()) return 0;
        return 1 + static_cast<int>(breaks_.size());
    }

    // What the chart drew last, in the points' own coordinates.
    void drawing(StripChartDrawing* out) const {
        *out = StripChartDrawing{};
        out->xMin = (xEnd_ - xSpan_) * (timed_ ? 1000.0 : 1.0);
        out->xMax = xEnd_ * (timed_ ? 1000.0 : 1.0);
        out->yMin = axis_.lo;
        out->yMax = axis_.hi;
        out->yTicks = axis_.ticks;
        out->paints = paints_;
        for (const Trace& t : traces_) {
            out->lines.push_back(t.runs);
            out->dots.push_back(t.dots);
        }
        for (int i = 0; timed_ && i < timeTicks(); ++i)
            out->xLabels.append(QDateTime::fromMSecsSinceEpoch(std::llround(timeTick(i) * 1000))
                                    .toString(QStringLiteral("HH:mm")));
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        const bool wasDirty = dirty_;
        const ValueAxis axis = axis_;
        const QRectF plot = plot_;
        const double end = xEnd_;
        if (dirty_) refresh();
        // New axes at a paint of part of the chart: the whole chart is drawn at the next pass,
        // the part keeps the last picture till then. The whole is what can be seen of it: a
        // chart partly covered, or partly outside its parent, never gets a paint of all of it.
        const bool moved = !(axis_ == axis) || plot_ != plot || xEnd_ != end;
        if (wasDirty && moved && !(visibleRegion() - event->region()).isEmpty()) return update();
        const qreal ratio = devicePixelRatioF();
        if (groundStale_ || ground_.size() != size() * ratio) drawGround(ratio);
        QPainter p(this);
        for (const QRect& r : event->region())
            copyGround(p, r, ratio);
        if (timed_) drawTimeAxis(p, event->region());
        p.setClipRect(plot_.adjusted(-1, -1, 1, 1));
        p.setRenderHint(QPainter::Antialiasing);
        const std::vector<Span> spans = spansOf(event->region());
        for (const Trace& t : traces_)
            drawTrace(p, t, spans);
        ++paints_;
    }

    // Copies the ground under r in bands of rows: Qt's raster engine splits a copy of more
    // than about a hundred rows among threads, whose waking costs more than the copy.
    void copyGround(QPainter& p, const QRect& r, qreal ratio) const {
        constexpr int kBandRows = 64;
        for (int y = r.top(); y <= r.bottom(); y += kBandRows) {
            const QRect band(r.left(), y, r.width(), std::min(kBandRows, r.bottom() + 1 - y));
            p.drawPixmap(band, ground_,
                         QRectF(QPointF(band.topLeft()) * ratio, QSizeF(band.size()) * ratio));
        }
    }

    void resizeEvent(QResizeEvent*) override {
        layOut();
        groundStale_ = true;
        changed(); // a new width may call for another number of buckets
    }

  private:
    struct Trace {
        QString name;
        QPen pen;
        std::vector<QList<QPointF>> runs;  // as last laid out, each run of joined points
        std::vector<QList<QPointF>> spare; // runs emptied for the next layout, their room kept
        QList<QPointF> dots;               // points alone (time chart)
        Thinner thinner;
        double dashLength = 0; // of the pen's dash pattern, in pen widths (0: solid)
    };

    // Where runs begin: at each point further than the gap from the one before.
    void setGap(double gap) {
        gap_ = gap;
        breaks_.clear();
        for (size_t i = 1; i < times_.size(); ++i)
            if (gap_ > 0 && times_[i] - times_[i - 1] > gap_)
                breaks_.push_back(scrolled_ + static_cast<long long>(i));
        forget();
    }

    void forget() {
        for (Trace& t : traces_)
            t.thinner.reset();
    }

    // Points beyond the screen scroll out at the left; on a time chart also those older than
    // the span.
    void trim() {
        auto dropOldest = [this] {
            if (!droppedOld_ && !times_.empty()) firstDropped_ = times_.front();
            for (auto& d : data_)
                if (!d.empty()) d.pop_front();
            if (!times_.empty()) times_.pop_front();
            ++scrolled_;
            droppedOld_ = true;
            while (!breaks_.empty() && breaks_.front() <= scrolled_)
                breaks_.pop_front();
        };
        while (static_cast<int>(data_[0].size()) > pointsPerScreen_)
            dropOldest();
        while (timed_ && !times_.empty() && times_.front() < now_ - span_)
            dropOldest();
    }

    // Laid out and drawn at the next paint, once for any number of plots before it; a hidden
    // chart is drawn when it comes into view, and while indicator updates are held (a drain
    // of many records) at their release.
    //
    // A time chart keeps its time axis while the clock has moved on by less than a pixel's
    // worth of time: a new point then changes only the end of the lines, and only that strip
    // is drawn again (at a span of hours, the chart moves by a pixel once a minute). The
    // newest point stands at most a pixel beyond the right edge of the plot area until then.
    void changed(bool newPoint = false) {
        if (!newPoint || !steady()) {
            if (dirty_ && allDirty_) return;
            dirty_ = allDirty_ = true;
            return redraw(rect());
        }
        if (!dirty_) {
            dirty_ = true;
            redraw(newest());
        }
        if (droppedOld_ && !oldestAsked_) {
            oldestAsked_ = true;
            redraw(oldest());
        }
    }
    void redraw(const QRect& r) {
        if (isVisible() && !ui::redrawAtRelease(this, r)) update(r);
    }

    // The time axis as laid out still holds: the clock has moved on by less than a pixel.
    bool steady() const {
        return timed_ && xEnd_ > 0 && xSpan_ == span_ && now_ >= xEnd_ &&
               now_ - xEnd_ < span_ / std::max(1.0, plot_.width());
    }

    // What a new point changes while the time axis holds: the newest two buckets' stretch of
    // the lines, up to the right edge; and where points older than the span left, the oldest
    // two buckets' stretch from the left edge.
    QRect newest() const {
        const double bucket = buckets().seconds;
        const double from = times_.empty() ? xEnd_ : times_[times_.size() - 1];
        return strip(mapX((std::floor(from / bucket) - 1) * bucket * 1000.0) - 3,
                     plot_.right() + 3);
    }
    QRect oldest() const {
        const double bucket = buckets().seconds;
        const double to = times_.empty() ? firstDropped_ : times_.front();
        return strip(mapX((std::floor(firstDropped_ / bucket) - 1) * bucket * 1000.0) - 3,
                     mapX((std::floor(to / bucket) + 2) * bucket * 1000.0) + 3);
    }
    QRect strip(double left, double right) const {
        const QRectF r(QPointF(std::max(left, plot_.left() - 2), plot_.top() - 2),
                       QPointF(std::min(right, plot_.right() + 3), plot_.bottom() + 3));
        return r.toAlignedRect().intersected(rect());
    }

    // About one bucket for two pixel columns of the plot area, so that a line gets at most
    // about one point per column, whatever the span. Counted from the chart's width, not the
    // plot area's, which changes with the width of the value labels.
    Buckets buckets() const {
        const long long n = std::clamp(width() / 2, 64, 2048);
        Buckets b;
        b.first = scrolled_;
        b.breaks = &breaks_;
        if (timed_) {
            b.times = &times_;
            b.seconds = span_ / static_cast<double>(n);
        } else {
            b.width = std::max(1LL, (pointsPerScreen_ + n - 1) / n);
        }
        return b;
    }

    // A point's x: its place on the screen, or on a time chart its time in ms.
    double xOf(long long at) const {
        const size_t i = static_cast<size_t>(at - scrolled_);
        if (timed_) return times_[i] * 1000.0;
        return pointsPerScreen_ - static_cast<double>(data_[0].size()) + static_cast<double>(i);
    }

    // A point level with the two before it only moves the end of that flat stretch (a
    // steady set-point is drawn with a few points).
    static void addPoint(QList<QPointF>* points, const QPointF& p) {
        const qsizetype n = points->size();
        if (n >= 2 && (*points)[n - 1].y() == p.y() && (*points)[n - 2].y() == p.y())
            points->back() = p;
        else
            points->append(p);
    }

    static QList<QPointF>* nextRun(Trace* t) {
        if (t->spare.empty()) return &t->runs.emplace_back();
        t->runs.push_back(std::move(t->spare.back()));
        t->spare.pop_back();
        return &t->runs.back();
    }

    // A trace's picks as points of the chart, a run of joined points begun at each break.
    void lay(Trace* t, const std::vector<Pick>& picks, Extent* extent) const {
        auto br = breaks_.begin();
        QList<QPointF>* run = nullptr;
        for (const Pick& p : picks) {
            bool begins = run == nullptr;
            for (; br != breaks_.end() && *br <= p.at; ++br)
                begins = true;
            if (begins) run = nextRun(t);
            addPoint(run, QPointF(xOf(p.at), p.v));
            extent->add(p.v);
        }
        // A time chart's point alone is a dot.
        if (!timed_) return;
        auto alone = [](const QList<QPointF>& r) { return r.size() == 1; };
        for (const QList<QPointF>& r : t->runs)
            if (alone(r)) t->dots.append(r.front());
        t->runs.erase(std::remove_if(t->runs.begin(), t->runs.end(), alone), t->runs.end());
    }

    // The newest point at the right edge (a time chart: the chart's time); the value axis
    // spans what is shown, at least 1 wide. A time chart's point alone is a dot.
    void refresh() {
        dirty_ = false;
        allDirty_ = false;
        droppedOld_ = oldestAsked_ = false;
        Extent extent;
        const Buckets b = buckets();
        for (size_t i = 0; i < traces_.size(); ++i) {
            Trace& t = traces_[i];
            for (QList<QPointF>& r : t.runs) {
                r.clear();
                t.spare.push_back(std::move(r));
            }
            t.runs.clear();
            t.dots.clear();
            lay(&t, t.thinner.thin(data_[i], b), &extent);
        }
        setAxes(extent);
    }

    void setAxes(const Extent& e) {
        // Within a range whose width is still a finite number.
        double lo = std::max(e.lo, -1e300), hi = std::min(e.hi, 1e300);
        if (hi - lo < 1) {
            double mid = (hi + lo) / 2;
            lo = mid - 0.5;
            hi = mid + 0.5;
        }
        // Values that are never negative (a flow) keep the axis from going below zero.
        double pad = (hi - lo) * 0.05;
        lo = lo >= 0 ? std::max(0.0, lo - pad) : lo - pad;
        hi += pad;
        if (!steady()) {
            xEnd_ = timed_ ? now_ : pointsPerScreen_ - 1;
            xSpan_ = timed_ ? span_ : pointsPerScreen_ - 1;
        }
        const ValueAxis axis = niceAxis(lo, hi);
        if (axis == axis_) return;
        axis_ = axis;
        groundStale_ = true;
        layOut();
    }

    QString valueLabel(int i) const { return QString::asprintf("%.3g", axis_.at(i)); }

    // The plot area: room for the value labels at the left, the time labels and the legend
    // below.
    void layOut() {
        const QFontMetrics fm = fontMetrics();
        int labels = 0;
        for (int i = 0; i < axis_.ticks; ++i)
            labels = std::max(labels, fm.horizontalAdvance(valueLabel(i)));
        const double left = labels + 10, top = fm.height() / 2 + 4;
        const double right = timed_ ? fm.horizontalAdvance(QStringLiteral("00:00")) / 2 + 6 : 10;
        const double bottom = (timed_ ? fm.height() + 4 : 4) + fm.height() + 8;
        plot_ = QRectF(left, top, std::max(1.0, width() - left - right),
                       std::max(1.0, height() - top - bottom));
    }

    // x in the points' own units: a time chart's in ms since 1970.
    double mapX(double x) const {
        const double scale = timed_ ? 1000.0 : 1.0;
        const double lo = (xEnd_ - xSpan_) * scale, span = xSpan_ * scale;
        return plot_.left() + (span > 0 ? (x - lo) / span : 1) * plot_.width();
    }
    double mapY(double y) const {
        return plot_.bottom() - (y - axis_.lo) / (axis_.hi - axis_.lo) * plot_.height();
    }

    // The ground, the value grid with its labels, the frame and the legend.
    void drawGround(qreal ratio) {
        groundStale_ = false;
        if (axis_.ticks == 0) setAxes(Extent{});
        ground_ = QPixmap(size() * ratio);
        ground_.setDevicePixelRatio(ratio);
        QPainter p(&ground_);
        p.fillRect(rect(), kGround);
        const QFontMetrics fm = fontMetrics();
        for (int i = 0; i < axis_.ticks; ++i) {
            const double y = mapY(axis_.at(i));
            p.setPen(kGrid);
            p.drawLine(QPointF(plot_.left(), y), QPointF(plot_.right(), y));
            p.setPen(kLabel);
            p.drawText(QRectF(0, y - fm.height() / 2.0, plot_.left() - 6, fm.height()),
                       Qt::AlignRight | Qt::AlignVCenter, valueLabel(i));
        }
        p.setPen(kFrame);
        p.drawRect(plot_);
        drawLegend(p, fm);
    }

    // Each trace's name after a stretch of its line, centred under the chart.
    void drawLegend(QPainter& p, const QFontMetrics& fm) {
        constexpr int kSample = 24, kGap = 6, kSpacing = 16;
        int total = 0;
        for (const Trace& t : traces_)
            total += kSample + kGap + fm.horizontalAdvance(t.name) + kSpacing;
        double x = std::max(0.0, (width() - (total - kSpacing)) / 2.0);
        const double y = height() - fm.height() - 4;
        p.setRenderHint(QPainter::Antialiasing);
        for (const Trace& t : traces_) {
            p.setPen(t.pen);
            const double mid = y + fm.height() / 2.0;
            p.drawLine(QPointF(x, mid), QPointF(x + kSample, mid));
            x += kSample + kGap;
            p.setPen(kLabel);
            p.drawText(QPointF(x, y + fm.ascent()), t.name);
            x += fm.horizontalAdvance(t.name) + kSpacing;
        }
    }

    // Time labels at least a minute apart, so that no two read the same.
    int timeTicks() const {
        return static_cast<int>(std::clamp(std::round(xSpan_ / 60) + 1, 2.0, 6.0));
    }
    double timeTick(int i) const { return xEnd_ - xSpan_ + xSpan_ * i / (timeTicks() - 1); }

    // The time grid and labels; a paint of strips of the chart draws those that meet them.
    void drawTimeAxis(QPainter& p, const QRegion& region) {
        const double labelTop = plot_.bottom() + 3;
        for (int i = 0; i < timeTicks(); ++i) {
            const double x = mapX(timeTick(i) * 1000);
            const QRectF line(x - 1, plot_.top(), 2, plot_.height());
            p.setPen(kGrid);
            if (i > 0 && i + 1 < timeTicks() && region.intersects(line.toAlignedRect()))
                p.drawLine(QPointF(x, plot_.top() + 1), QPointF(x, plot_.bottom() - 1));
            const QStaticText& label = labels_.at(timeTick(i));
            const QPointF at(x - label.size().width() / 2, labelTop);
            if (!region.intersects(QRectF(at, label.size()).adjusted(-1, -1, 1, 1).toAlignedRect()))
                continue;
            p.setPen(kLabel);
            p.drawStaticText(at, label);
        }
    }

    // The columns [from, to) that a paint draws, with a margin for a line's width and its
    // smoothing; empty: all of them.
    struct Span {
        double from, to;
    };
    std::vector<Span> spansOf(const QRegion& region) const {
        std::vector<Span> columns, spans;
        if (region.boundingRect().width() >= width()) return spans;
        for (const QRect& r : region)
            columns.push_back({r.left() - 3.0, r.right() + 4.0});
        std::sort(columns.begin(), columns.end(), [](Span a, Span b) { return a.from < b.from; });
        for (const Span& s : columns) {
            if (!spans.empty() && s.from <= spans.back().to)
                spans.back().to = std::max(spans.back().to, s.to);
            else
                spans.push_back(s);
        }
        return spans;
    }

    // A solid line drawn for some columns only is drawn from the point before them to the
    // point after them: the painter's clip does not spare the stroke of the rest, and each
    // segment's pixels are its own. (A dashed line's dashes follow its whole length.)
    void drawLine(QPainter& p, bool solid, const std::vector<Span>& spans) {
        const int n = static_cast<int>(pixels_.size());
        if (!solid || spans.empty()) return p.drawPolyline(pixels_.data(), n);
        auto x = [](const QPointF& q, double v) { return q.x() < v; };
        int drawnTo = 0;
        for (const Span& s : spans) {
            const auto first = std::lower_bound(pixels_.begin(), pixels_.end(), s.from, x);
            const auto last = std::lower_bound(first, pixels_.end(), s.to, x);
            const int a = std::max(drawnTo, static_cast<int>(first - pixels_.begin()) - 1);
            const int b = std::min(n, static_cast<int>(last - pixels_.begin()) + 1);
            if (b - a >= 2) p.drawPolyline(pixels_.data() + a, b - a);
            drawnTo = std::max(drawnTo, b - 1);
        }
    }

    // A dashed line's dashes keep their places on the screen, wherever its first point is, so
    // that a strip drawn again meets the dashes beside it.
    void drawTrace(QPainter& p, const Trace& t, const std::vector<Span>& spans) {
        QPen pen = t.pen;
        const double pattern = t.dashLength;
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        for (const QList<QPointF>& run : t.runs) {
            pixels_.clear();
            for (const QPointF& q : run)
                pixels_.emplace_back(mapX(q.x()), mapY(q.y()));
            if (pattern > 0 && !pixels_.empty()) {
                const double phase = std::fmod(pixels_.front().x() - plot_.left(), pattern);
                pen.setDashOffset(phase < 0 ? phase + pattern : phase);
                p.setPen(pen);
            }
            drawLine(p, pen.style() == Qt::SolidLine, spans);
        }
        if (t.dots.isEmpty()) return;
        p.setPen(Qt::NoPen);
        p.setBrush(t.pen.color());
        for (const QPointF& q : t.dots)
            p.drawEllipse(QPointF(mapX(q.x()), mapY(q.y())), kDotRadius, kDotRadius);
    }

    std::vector<Trace> traces_;
    std::vector<Ring<double>> data_;
    Ring<double> times_;           // a time chart: the time of each point, WallClock() seconds
    std::deque<long long> breaks_; // a time chart: where runs begin (but the first), by place
    long long scrolled_ = 0;       // points of each trace that scrolled out since the last clear
    int pointsPerScreen_ = 100;
    bool timed_ = false;
    double span_ = 300; // a time chart: seconds shown, up to now_
    double now_ = 0;
    double gap_ = 0; // a time chart: points further apart are not joined (0: always joined)
    bool dirty_ = false;
    bool allDirty_ = false;   // the whole chart is to be drawn again, not only strips of it
    bool droppedOld_ = false; // points left since the last layout, the first at firstDropped_
    double firstDropped_ = 0;
    bool oldestAsked_ = false;
    // As last laid out: the x range (a time chart: seconds), the value axis, the plot area.
    double xEnd_ = 0, xSpan_ = 1;
    ValueAxis axis_;
    QRectF plot_{0, 0, 1, 1};
    QPixmap ground_;
    bool groundStale_ = true;
    MinuteLabels labels_;
    std::vector<QPointF> pixels_; // a run's points on the screen, kept for the next paint
    long paints_ = 0;
};

StripChart* chartOf(QWidget* w) {
    static const QString name = QString::fromLatin1(kChartName); // made once, not per plot
    return w ? w->findChild<StripChart*>(name, Qt::FindDirectChildrenOnly) : nullptr;
}

// The chart of a control, found once and then kept with the control (a plot per record).
StripChart* chartOf(int panel, int control, int* err) {
    ui::Control* c = ui::findControl(panel, control, err);
    if (!c) return nullptr;
    if (c->part) return static_cast<StripChart*>(c->part.data());
    StripChart* chart = c->kind == CTRL_STRIPCHART ? chartOf(c->widget) : nullptr;
    if (!chart) *err = UIE_BAD_CONTROL;
    c->part = chart;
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
    const Ring<double>& d = chart->points(trace);
    for (size_t i = 0; i < std::min(static_cast<size_t>(max), d.size()); ++i)
        values[i] = d[i];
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

int GetStripChartDrawing(int panel, int control, StripChartDrawing* out) {
    int err = 0;
    StripChart* chart = chartOf(panel, control, &err);
    if (!chart) return err;
    if (!out) return UIE_BAD_INDEX;
    chart->drawing(out);
    return 0;
}

int GetStripChartSegments(int panel, int control, int trace) {
    int err = 0;
    StripChart* chart = chartOf(panel, control, &err);
    if (!chart) return err;
    if (trace < 0 || trace >= chart->traces()) return UIE_BAD_INDEX;
    return chart->segments(trace);
}
