// A read-only display of a number paints itself. QLineEdit's own paint measures and lays its
// text out again at every paint (the bounding box, the cursor, the line); with a screen of
// displays that change at every record that is most of what the screen costs. The display
// draws its frame through the style, as QLineEdit does, and its text as a glyph run laid out
// once per text, at the place where QLineEdit puts it: the pixels are the same.
//
// QLineEdit paints whatever this simple path leaves out: a selection, a text wider than the
// box (it scrolls), a placeholder, an input mask, room for actions, right-to-left text,
// characters other than those of numbers, the focus or the mouse over it. Once the operator
// reaches the display (a click, a key) QLineEdit paints it until the focus leaves, so that its
// record of where the text stands, which maps a click to a character, is its own.
#include "platform/ui/ui_internal.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStaticText>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {

// QLineEdit's margins between its contents and its text.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;

// Characters of numbers and units whose glyphs the font itself has, within its ascent and
// descent: the height that QLineEdit reserves for them is the font's.
bool plainText(const QString& text) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') ||
                        (u >= 'A' && u <= 'Z') || u == '.' || u == ',' || u == '-' || u == '+' ||
                        u == '%' || u == ' ' || u == ':' || u == '/';
        if (!ok) return false;
    }
    return true;
}

struct LineEditAccess : QLineEdit {
    using QLineEdit::initStyleOption;
};

class DisplayPainter : public QObject {
  public:
    explicit DisplayPainter(QLineEdit* display) : QObject(display) {
        run_.setTextFormat(Qt::PlainText);
        run_.setPerformanceHint(QStaticText::ModerateCaching);
        QTextOption option; // as QLineEdit lays out its line
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        option.setTextDirection(Qt::LeftToRight);
        run_.setTextOption(option);
        display->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* display = static_cast<QLineEdit*>(watched);
        switch (event->type()) {
        case QEvent::Paint:
            return !reached_ && paint(display);
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
            if (!reached_) {
                reached_ = true;
                display->repaint(); // QLineEdit places its text before it maps a position
            }
            break;
        case QEvent::FocusOut:
            reached_ = display->hasSelectedText();
            break;
        default:
            break;
        }
        return false;
    }

  private:
    bool simple(const QLineEdit* display) const {
        return display->isReadOnly() && display->echoMode() == QLineEdit::Normal &&
               !display->hasSelectedText() && display->inputMask().isEmpty() &&
               display->actions().isEmpty() && display->layoutDirection() == Qt::LeftToRight &&
               !display->text().isEmpty() && !display->hasFocus() && !display->underMouse();
    }

    // The text's glyph run, laid out again when the text or the font changes.
    bool prepare(const QLineEdit* display) {
        const QString text = display->text();
        if (text == text_ && display->font() == font_) return plain_;
        text_ = text;
        if (display->font() != font_) {
            font_ = display->font();
            const QFontMetrics fm = display->fontMetrics();
            lineHeight_ = fm.height();
            ascentShift_ = qRound(QFontMetricsF(font_, display).ascent()) - fm.ascent();
        }
        plain_ = plainText(text);
        run_.setText(text);
        run_.prepare(QTransform(), font_);
        return plain_;
    }

    bool paint(QLineEdit* display) {
        if (!simple(display) || !prepare(display)) return false;
        QStyleOptionFrame panel;
        (display->*(&LineEditAccess::initStyleOption))(&panel);
        QStyle* style = display->style();
        QRect r = style->subElementRect(QStyle::SE_LineEditContents, &panel, display);
        r = r.marginsRemoved(display->textMargins());
        const QRect line = lineRect(display, r, lineHeight_);
        const int used = qRound(run_.size().width()) + 1;
        if (used > line.width()) return false; // QLineEdit scrolls it

        QPainter p(display);
        style->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &p, display);
        p.setClipRect(r);
        const QPoint topLeft =
            line.topLeft() - QPoint(scroll(display, used, line.width()), ascentShift_);
        p.setPen(display->palette().text().color());
        p.drawStaticText(topLeft, run_);
        return true;
    }

    // Where QLineEdit puts the line of text in its contents.
    static QRect lineRect(const QLineEdit* display, const QRect& r, int height) {
        int top = r.y() + (r.height() - height + 1) / 2;
        const Qt::Alignment v = display->alignment() & Qt::AlignVertical_Mask;
        if (v == Qt::AlignBottom) top = r.y() + r.height() - height - kVerticalMargin;
        if (v == Qt::AlignTop) top = r.y() + kVerticalMargin;
        return {r.x() + kHorizontalMargin, top, r.width() - 2 * kHorizontalMargin, height};
    }

    // How far the text stands left of the line's start (negative: to its right).
    static int scroll(const QLineEdit* display, int used, int width) {
        const Qt::Alignment h = QStyle::visualAlignment(Qt::LeftToRight, display->alignment()) &
                                ~(Qt::AlignAbsolute | Qt::AlignVertical_Mask);
        if (h == Qt::AlignRight) return used - width + 1;
        if (h == Qt::AlignHCenter) return (used - width) / 2;
        return 0;
    }

    QStaticText run_;
    QString text_;
    QFont font_;
    int lineHeight_ = 0;  // of font_: the height QLineEdit gives a line of text
    int ascentShift_ = 0; // of font_: its line's ascent rounded, less the font's
    bool plain_ = false;
    bool reached_ = false; // the operator is at the display: QLineEdit paints it
};

} // namespace

namespace ui {

void paintDisplay(QLineEdit* display) {
    new DisplayPainter(display);
}

} // namespace ui
