// The application's style keeps the frames of read-only displays and the parts of level bars
// (their labels too) it has drawn and copies them: real widgets offscreen, painted by the
// application's style and by a fresh instance of the platform's style, must give the same
// pixels, again after a change of value, of label, of font, of size, of focus and of colours.
#include "platform/userint.h"
#include "support/ui_engine.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QProxyStyle>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <memory>

namespace {

void Start() {
    ASSERT_EQ(StartUiEngine(), 1);
}

QImage Paint(QWidget* w, QStyle* style) {
    w->setStyle(style);
    return w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The largest difference of one colour channel between two pictures of one size.
int Difference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 256;
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (int shift : {0, 8, 16, 24})
                most =
                    std::max(most, std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)));
        }
    return most;
}

// The platform's own style, made afresh: it keeps nothing.
std::unique_ptr<QStyle> FreshStyle() {
    auto* proxy = qobject_cast<QProxyStyle*>(QApplication::style());
    const QString name = proxy ? proxy->baseStyle()->name() : QApplication::style()->name();
    return std::unique_ptr<QStyle>(QStyleFactory::create(name));
}

TEST(Style, DisplaysAndLevelBarsLookAsThePlatformStyleDrawsThem) {
    Start();
    std::unique_ptr<QStyle> fresh = FreshStyle();
    ASSERT_TRUE(fresh);
    QStyle* app = QApplication::style();

    QLineEdit display;
    display.setReadOnly(true);
    display.setText("12.5");
    display.resize(136, 22);
    QProgressBar bar;
    bar.setRange(0, 100);
    bar.resize(444, 22);

    struct Case {
        int value;
        QSize barSize;
        QColor base;                // the displays' ground
        const char* format = "%p%"; // the bar's label
        int pointSize = 0;          // 0: the application's
    };
    const Case cases[] = {{0, {444, 22}, {}},
                          {37, {444, 22}, {}},
                          {37, {444, 22}, {}},
                          {100, {444, 22}, {}},
                          {62, {200, 30}, {}},
                          {62, {444, 22}, Qt::yellow},
                          {63, {444, 22}, Qt::yellow},
                          {63, {444, 22}, Qt::yellow, "%v of %m"},
                          {63, {444, 22}, Qt::yellow, "%v of %m", 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        bar.setValue(c.value);
        bar.resize(c.barSize);
        bar.setFormat(c.format);
        QFont font = QApplication::font();
        if (c.pointSize) font.setPointSize(c.pointSize);
        bar.setFont(font);
        QPalette palette = QApplication::palette();
        if (c.base.isValid()) palette.setColor(QPalette::Base, c.base);
        display.setPalette(palette);
        bar.setPalette(palette);
        EXPECT_LE(Difference(Paint(&bar, app), Paint(&bar, fresh.get())), 1);
        EXPECT_LE(Difference(Paint(&display, app), Paint(&display, fresh.get())), 1);
    }
}

TEST(Style, AFocusedDisplayShowsItsFocusFrame) {
    Start();
    std::unique_ptr<QStyle> fresh = FreshStyle();
    QWidget window;
    auto* display = new QLineEdit(&window);
    display->setReadOnly(true);
    display->setText("3.71");
    display->resize(136, 22);
    window.show();
    display->setFocus();
    QApplication::processEvents();
    const QImage focused = Paint(display, QApplication::style());
    EXPECT_LE(Difference(focused, Paint(display, fresh.get())), 1);
    display->clearFocus();
    QApplication::processEvents();
    const QImage plain = Paint(display, QApplication::style());
    EXPECT_LE(Difference(plain, Paint(display, fresh.get())), 1);
}

} // namespace
