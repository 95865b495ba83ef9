// Reports as PDF over Qt Gui: QPdfWriter and QPainter, no widgets.
#include "platform/report_pdf.h"

#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Qt's text drawing needs a GUI application; a program without one (the command line) gets
// one for the call, on the offscreen platform when no display is there.
bool EnsureGuiApplication(std::unique_ptr<QGuiApplication>* owned, std::string* error) {
    // A GUI application that is already running is used as it is; `owned` stays empty.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return true;
    // Any other kind of core application already exists, and a second application object cannot be
    // made beside it.
    if (QCoreApplication::instance()) {
        *error = "a PDF needs a GUI application, and this program runs another kind";
        return false;
    }
    // The offscreen platform is chosen only when the caller set no platform and neither an X11 nor
    // a Wayland display is there.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static, because QGuiApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "report";
    static char* argv[] = {name, nullptr};
    *owned = std::make_unique<QGuiApplication>(argc, argv);
    return true;
}

QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Top to bottom on the pages of the writer, in device units.
class Page {
  public:
    Page(QPdfWriter& w, QPainter& p) : w_(w), p_(p) {
        // 25 is taken for the millimetres of an inch, so at the 300 dpi set by WritePdfReport the
        // margin is 300 * 15 / 25 = 180 units.
        margin_ = w.resolution() * 15 / 25; // 15 mm
        width_ = w.width() - 2 * margin_;
        y_ = margin_;
    }
    int width() const { return width_; }
    int left() const { return margin_; }
    int y() const { return y_; }
    void advance(int h) { y_ += h; }
    // Room for h more units on this page, or a new one.
    void need(int h) {
        // Something taller than a whole page still gets a fresh page and then runs past its bottom
        // margin.
        if (y_ + h <= w_.height() - margin_) return;
        w_.newPage();
        y_ = margin_;
    }
    int lineHeight() const { return p_.fontMetrics().height(); }
    void line(const QString& text, int x = 0) {
        need(lineHeight());
        p_.drawText(QRect(margin_ + x, y_, width_ - x, lineHeight()), Qt::AlignLeft, text);
        y_ += lineHeight();
    }

  private:
    QPdfWriter& w_;
    QPainter& p_;
    int margin_ = 0, width_ = 0, y_ = 0;
};

void DrawFields(Page& page, QPainter& p, const PdfDocument& d) {
    // The key column is as wide as the widest "key: ", so every value starts at the same x.
    int keyWidth = 0;
    for (const auto& f : d.fields)
        keyWidth = std::max(keyWidth, p.fontMetrics().horizontalAdvance(Q(f.first) + ": "));
    for (const auto& f : d.fields) {
        // need() comes before y() is read, because it may move to a new page.
        page.need(page.lineHeight());
        int h = page.lineHeight();
        p.drawText(QRect(page.left(), page.y(), keyWidth, h), Qt::AlignLeft, Q(f.first) + ":");
        p.drawText(QRect(page.left() + keyWidth, page.y(), page.width() - keyWidth, h),
                   Qt::AlignLeft, Q(f.second));
        page.advance(h);
    }
}

// Columns as wide as their widest text, shrunk together to the page's width.
std::vector<int> ColumnWidths(QPainter& p, const PdfTable& t, int total) {
    // The header fixes the number of columns; cells past it in a row are not measured or drawn.
    std::vector<int> w(t.header.size(), 0);
    auto measure = [&](const std::vector<std::string>& row) {
        for (size_t i = 0; i < row.size() && i < w.size(); ++i)
            w[i] = std::max(w[i], p.fontMetrics().horizontalAdvance(Q(row[i])) + 40);
    };
    measure(t.header);
    for (const auto& row : t.rows)
        measure(row);
    long sum = 0;
    for (int x : w)
        sum += x;
    // Columns shrink in proportion: widths 1500 and 1500 against a total of 2000 become 1000 each.
    // Integer division may leave the sum a little under the total.
    if (sum > total)
        for (int& x : w)
            x = static_cast<int>(static_cast<long>(x) * total / sum);
    return w;
}

void DrawRow(Page& page, QPainter& p, const std::vector<std::string>& row,
             const std::vector<int>& widths) {
    page.need(page.lineHeight());
    int x = page.left();
    for (size_t i = 0; i < widths.size(); ++i) {
        // A row shorter than the header gets blank cells; text is elided 20 units short of the
        // column, inside the 40 added when measuring.
        QString text = i < row.size() ? Q(row[i]) : QString();
        text = p.fontMetrics().elidedText(text, Qt::ElideRight, widths[i] - 20);
        p.drawText(QRect(x, page.y(), widths[i], page.lineHeight()), Qt::AlignLeft, text);
        x += widths[i];
    }
    page.advance(page.lineHeight());
}

void DrawTable(Page& page, QPainter& p, const PdfTable& t) {
    // Room for the title, the header and one row, so a title is not left alone at the foot of a
    // page.
    page.need(3 * page.lineHeight());
    page.advance(page.lineHeight() / 2);
    QFont normal = p.font();
    QFont bold = normal;
    bold.setBold(true);
    // The title and header are bold; the normal font is back before the rows.
    p.setFont(bold);
    page.line(Q(t.title));
    std::vector<int> widths = ColumnWidths(p, t, page.width());
    DrawRow(page, p, t.header, widths);
    p.setFont(normal);
    if (t.rows.empty()) page.line("(none)");
    for (const auto& row : t.rows)
        DrawRow(page, p, row, widths);
}

struct Scale {
    QRectF box;
    double x0, x1, y0, y1;
    // Device y grows downward, so y is measured up from the box's bottom. ChartScale keeps both
    // spans above zero.
    QPointF at(double x, double y) const {
        return {box.left() + (x - x0) / (x1 - x0) * box.width(),
                box.bottom() - (y - y0) / (y1 - y0) * box.height()};
    }
};

Scale ChartScale(const PdfChart& c, const QRectF& box) {
    auto [xmin, xmax] = std::minmax_element(c.x.begin(), c.x.end());
    auto [ymin, ymax] = std::minmax_element(c.y.begin(), c.y.end());
    // The y axis always includes 0 and the band's bottom. The top is 10% above the larger of the
    // data maximum and the band's top: ymax 50, setPoint 40, band 5 gives max(50, 45) * 1.1 = 55.
    double y0 = std::min({*ymin, c.setPoint - c.band, 0.0});
    double y1 = std::max({*ymax, c.setPoint + c.band}) * 1.1;
    // When all x values are equal, the span becomes 1 so that at() never divides by zero; the same
    // holds for y in the return.
    double x1 = *xmax > *xmin ? *xmax : *xmin + 1;
    return Scale{box, *xmin, x1, y0, y1 > y0 ? y1 : y0 + 1};
}

// The curve, at most two points (low and high) per device column, so that a day of samples
// draws as quickly as a minute of them.
QPainterPath Curve(const PdfChart& c, const Scale& s) {
    QPainterPath path;
    int lastColumn = -1;
    double lo = 0, hi = 0, x = 0;
    // Each column adds its low point, then its high point, joined to the previous column's high
    // point. The first point moves the pen.
    auto flushColumn = [&] {
        if (lastColumn < 0) return;
        QPointF a = s.at(x, lo), b = s.at(x, hi);
        if (path.elementCount() == 0)
            path.moveTo(a);
        else
            path.lineTo(a);
        path.lineTo(b);
    };
    for (size_t i = 0; i < c.x.size(); ++i) {
        // Samples whose device x truncates to the same integer share a column.
        int column = static_cast<int>(s.at(c.x[i], 0).x());
        if (column != lastColumn) {
            flushColumn();
            lastColumn = column;
            // A new column starts its low and high at its first sample and uses that sample's x
            // for both points.
            lo = hi = c.y[i];
            x = c.x[i];
        }
        lo = std::min(lo, c.y[i]);
        hi = std::max(hi, c.y[i]);
    }
    // The last column is still pending after the loop.
    flushColumn();
    return path;
}

void DrawAxes(QPainter& p, const PdfChart& c, const Scale& s) {
    p.setPen(QPen(Qt::black, 3));
    p.drawRect(s.box);
    // Five labels on each axis, at the ends and the quarters of the range.
    for (int i = 0; i <= 4; ++i) {
        double x = s.x0 + (s.x1 - s.x0) * i / 4, y = s.y0 + (s.y1 - s.y0) * i / 4;
        QPointF px = s.at(x, s.y0), py = s.at(s.x0, y);
        p.drawText(QRectF(px.x() - 300, px.y() + 10, 600, 60), Qt::AlignHCenter | Qt::AlignTop,
                   QString::number(x, 'f', 1));
        p.drawText(QRectF(py.x() - 420, py.y() - 30, 400, 60), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(y, 'g', 4));
    }
    p.drawText(QRectF(s.box.left(), s.box.bottom() + 70, s.box.width(), 60), Qt::AlignHCenter,
               Q(c.xLabel));
    p.drawText(QRectF(s.box.left(), s.box.top() - 70, s.box.width(), 60), Qt::AlignLeft,
               Q(c.yLabel));
}

void DrawChart(Page& page, QPainter& p, const PdfChart& c) {
    // An empty curve or x and y of different lengths draw nothing; this keeps the minmax_element
    // dereferences in ChartScale valid.
    if (c.x.empty() || c.x.size() != c.y.size()) return;
    // The chart is half as tall as it is wide.
    const int height = page.width() / 2;
    page.need(height + 4 * page.lineHeight());
    page.advance(page.lineHeight() / 2);
    page.line(Q(c.title) + " (shaded: set-point tolerance band; grey: not monitored)");
    page.advance(2 * page.lineHeight());
    Scale s = ChartScale(c, QRectF(page.left() + 450, page.y(), page.width() - 500, height));
    for (const auto& gap : c.gaps) {
        // Gaps are clipped to the x range; a gap wholly outside it gives b.x() <= a.x() and is
        // skipped.
        QPointF a = s.at(std::max(gap.first, s.x0), s.y1),
                b = s.at(std::min(gap.second, s.x1), s.y0);
        if (b.x() > a.x()) p.fillRect(QRectF(a, b), QColor(200, 200, 200));
    }
    // The band and the set-point line go under the curve, and the axes are drawn last on top.
    p.fillRect(QRectF(s.at(s.x0, c.setPoint + c.band), s.at(s.x1, c.setPoint - c.band)),
               QColor(200, 235, 200));
    p.setPen(QPen(Qt::darkGreen, 4, Qt::DashLine));
    p.drawLine(s.at(s.x0, c.setPoint), s.at(s.x1, c.setPoint));
    p.setPen(QPen(Qt::blue, 4));
    p.drawPath(Curve(c, s));
    DrawAxes(p, c, s);
    page.advance(height + 2 * page.lineHeight());
}

} // namespace

int WritePdfReport(const PdfDocument& d, const char* path, std::string* error) {
    std::unique_ptr<QGuiApplication> app;
    if (!EnsureGuiApplication(&app, error)) return -1;
    // The path is taken in the local 8-bit encoding.
    QPdfWriter writer(QString::fromLocal8Bit(path));
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Device units are 1/300 inch; every fixed offset in the drawing code is in these units.
    writer.setResolution(300);
    writer.setTitle(Q(d.title));
    writer.setCreator("KTR218user");
    QPainter p;
    // begin() fails when the file cannot be opened for writing.
    if (!p.begin(&writer)) {
        *error = std::string("cannot write ") + path;
        return -1;
    }
    QFont font("DejaVu Sans", 9);
    // No ligatures: the text of the file stays the text given ("flow", not "\uFB02ow").
    font.setStyleStrategy(QFont::PreferNoShaping);
    p.setFont(font);
    Page page(writer, p);
    QFont title = font;
    title.setPointSize(14);
    title.setBold(true);
    p.setFont(title);
    page.line(Q(d.title));
    p.setFont(font);
    page.advance(page.lineHeight() / 2);
    DrawFields(page, p, d);
    for (const PdfTable& t : d.tables)
        DrawTable(page, p, t);
    DrawChart(page, p, d.chart);
    // end() finishes the file, and a failure there is reported like one at the start.
    if (!p.end()) {
        *error = std::string("cannot write ") + path;
        return -1;
    }
    return 0;
}
