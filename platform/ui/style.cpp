// The application's style: the platform's own, with the frames of read-only displays and the
// groove, bar and label of level bars drawn once per look and then copied. A preview screen
// shows its values again at every polling tick; drawn by the style, each display's rounded
// frame and each level bar's gradients cost more than the text in them, and twenty shown
// screens paint them twenty times a tick. A copy looks the same: the style draws it, into a
// pixmap of the element's size, with the same option.
#include "platform/ui/ui_internal.h"

#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOption>

#include <cstdint>
#include <unordered_map>

namespace {

// What the look of a drawn element depends on.
struct Look {
    int element = 0;
    int width = 0, height = 0;
    int state = 0, direction = 0;
    int ratio = 0;                  // device pixels per pixel, in hundredths
    uint64_t palette = 0;           // the colours of the option's colour group
    int a = 0, b = 0, c = 0, d = 0; // the element's own: a bar's range and value, a frame's width
    bool ground = false;            // drawn on the window's colour (see groundOf)
    uint64_t text = 0;              // a label's text and font

    bool operator==(const Look&) const = default;
};

struct LookHash {
    size_t operator()(const Look& k) const {
        uint64_t h = 1469598103934665603ull;
        for (int64_t v : {int64_t{k.element}, int64_t{k.width}, int64_t{k.height}, int64_t{k.state},
                          int64_t{k.direction}, int64_t{k.ratio}, static_cast<int64_t>(k.palette),
                          int64_t{k.a}, int64_t{k.b}, int64_t{k.c}, int64_t{k.d}, int64_t{k.ground},
                          static_cast<int64_t>(k.text)})
            h = (h ^ static_cast<uint64_t>(v)) * 1099511628211ull;
        return static_cast<size_t>(h);
    }
};

class CachingStyle : public QProxyStyle {
  public:
    void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p,
                       const QWidget* w) const override {
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(opt);
        if (pe == PE_PanelLineEdit && frame && isDisplay(w) && copyable(p, *opt)) {
            Look look = lookOf(pe, *opt, p);
            look.a = frame->lineWidth;
            look.b = frame->midLineWidth;
            look.c = static_cast<int>(frame->features);
            look.ground = groundOf(w);
            return drawCopy(look, *frame, p, [&](const QStyleOption* o, QPainter* q) {
                QProxyStyle::drawPrimitive(pe, o, q, w);
            });
        }
        QProxyStyle::drawPrimitive(pe, opt, p, w);
    }

    void drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p,
                     const QWidget* w) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(opt);
        // A busy bar (no range) moves by itself: it is drawn each time.
        const bool barPart =
            ce == CE_ProgressBarGroove || ce == CE_ProgressBarContents || ce == CE_ProgressBarLabel;
        if (barPart && bar && bar->maximum > bar->minimum && copyable(p, *opt)) {
            Look look = lookOf(ce, *opt, p);
            look.a = bar->minimum;
            look.b = bar->maximum;
            look.c = ce == CE_ProgressBarGroove ? 0 : bar->progress;
            look.d = (bar->invertedAppearance ? 1 : 0) | (bar->textVisible ? 2 : 0) |
                     static_cast<int>(bar->textAlignment) << 2;
            if (ce == CE_ProgressBarLabel) look.text = textOf(bar->text, p->font());
            look.ground = ce == CE_ProgressBarGroove && groundOf(w);
            return drawCopy(look, *bar, p, [&](const QStyleOption* o, QPainter* q) {
                QProxyStyle::drawControl(ce, o, q, w);
            });
        }
        QProxyStyle::drawControl(ce, opt, p, w);
    }

  private:
    // A widget that paints its whole box (so that what lies under it is not painted again
    // at each of its paints) has its frame on the window's colour: the style's rounded
    // corners leave the pixels beyond them.
    static bool groundOf(const QWidget* w) {
        return w && w->testAttribute(Qt::WA_OpaquePaintEvent);
    }
    static bool isDisplay(const QWidget* w) {
        const auto* e = qobject_cast<const QLineEdit*>(w);
        return e && e->isReadOnly();
    }
    // A copy is made in device pixels: a painter that scales or turns draws itself, and so
    // does a palette with a brush that is not a plain colour.
    static bool copyable(const QPainter* p, const QStyleOption& opt) {
        return p->device() && p->transform().type() <= QTransform::TxTranslate &&
               coloursOf(opt.palette) != 0;
    }

    // The colours of the palette's current group, as one number; 0 when a brush is a pattern,
    // a gradient or a picture. (A widget's palette is copied afresh for each paint, with a new
    // cache key each time: the colours are what stays.)
    static uint64_t coloursOf(const QPalette& palette) {
        uint64_t h = 1469598103934665603ull ^ static_cast<uint64_t>(palette.currentColorGroup());
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const QBrush& brush = palette.brush(static_cast<QPalette::ColorRole>(role));
            if (brush.style() != Qt::SolidPattern && brush.style() != Qt::NoBrush) return 0;
            h = (h ^ brush.color().rgba64()) * 1099511628211ull;
            h = (h ^ static_cast<uint64_t>(brush.style())) * 1099511628211ull;
        }
        return h | 1;
    }

    // A label's text and the font it is drawn in, as one number. A font's key is a text made
    // afresh at each call: the last font's is kept.
    uint64_t textOf(const QString& text, const QFont& font) const {
        if (!(font == lastFont_) || lastFontKey_ == 0) {
            lastFont_ = font;
            lastFontKey_ = qHash(font.key()) | 1;
        }
        const size_t h = qHash(text) ^ (lastFontKey_ * 1099511628211ull);
        return static_cast<uint64_t>(h) | 1;
    }

    static Look lookOf(int element, const QStyleOption& opt, const QPainter* p) {
        Look look;
        look.element = element;
        look.width = opt.rect.width();
        look.height = opt.rect.height();
        look.state = static_cast<int>(opt.state);
        look.direction = static_cast<int>(opt.direction);
        look.ratio = qRound(p->device()->devicePixelRatioF() * 100);
        look.palette = coloursOf(opt.palette);
        return look;
    }

    template <class Option, class Draw>
    void drawCopy(const Look& look, const Option& opt, QPainter* p, Draw draw) const {
        if (look.width <= 0 || look.height <= 0) return;
        auto it = copies_.find(look);
        if (it == copies_.end()) {
            if (copies_.size() >= kMaxCopies) copies_.clear();
            it = copies_.emplace(look, render(look, opt, p, draw)).first;
        }
        p->drawPixmap(opt.rect.topLeft(), it->second);
    }

    template <class Option, class Draw>
    static QPixmap render(const Look& look, const Option& opt, const QPainter* p, Draw draw) {
        const qreal ratio = look.ratio / 100.0;
        QPixmap pixmap(opt.rect.size() * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(look.ground ? opt.palette.window().color() : QColor(Qt::transparent));
        Option at = opt;
        at.rect.moveTopLeft(QPoint(0, 0));
        QPainter q(&pixmap);
        q.setPen(p->pen());
        q.setBrush(p->brush());
        q.setFont(p->font());
        q.setRenderHints(p->renderHints());
        draw(&at, &q);
        return pixmap;
    }

    // A few sizes of display and level bar, a level bar's hundred values: far fewer.
    static constexpr size_t kMaxCopies = 1024;
    mutable std::unordered_map<Look, QPixmap, LookHash> copies_;
    mutable QFont lastFont_;
    mutable size_t lastFontKey_ = 0;
};

} // namespace

namespace ui {

QStyle* makeStyle() {
    return new CachingStyle;
}

} // namespace ui
