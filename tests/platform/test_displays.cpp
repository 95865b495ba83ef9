// Read-only displays of numbers paint their frame and text themselves: real widgets
// offscreen give the same pixels as QLineEdit's own paint, for texts, alignments, sizes,
// fonts, colours and a dimmed display; what the simple paint leaves out (a selection, a text
// wider than the box) QLineEdit still paints, and a click still lands on the character
// under the mouse.
#include "platform/qt_access.h"
#include "platform/userint.h"
#include "support/panel_form.h"
#include "support/temp_prefix.h"
#include "support/ui_engine.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPalette>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kForm = PanelFile(PanelForm(1, R"(
<item><widget class="QLineEdit" name="NAME"/></item>
<item>
  <widget class="QLineEdit" name="DISPLAY">
    <property name="readOnly"><bool>true</bool></property>
    <property name="alignment"><set>Qt::AlignRight|Qt::AlignVCenter</set></property>
  </widget>
</item>
)"));

enum { DISPLAY = 1 };
const CtrlBinding kControls[] = {{DISPLAY, "DISPLAY", CTRL_INDICATOR}};

class DisplaysTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(StartUiEngine(), 1);
        const std::string file = dir_.file("displays.uir");
        WriteFile(file, kForm);
        ASSERT_EQ(DeclarePanelControls(file.c_str(), 1, kControls, 1), 0);
        panel_ = LoadPanel(0, file.c_str(), 1);
        ASSERT_GT(panel_, 0) << GetPanelLoadError();
        DisplayPanel(panel_);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(PanelWidget(panel_)));
        display_ = qobject_cast<QLineEdit*>(CtrlWidget(panel_, DISPLAY));
        ASSERT_NE(display_, nullptr);
        // The display's own painter: the one child that is a plain object.
        for (QObject* child : display_->children())
            if (child->metaObject() == &QObject::staticMetaObject) painter_ = child;
        ASSERT_NE(painter_, nullptr);
    }
    void TearDown() override { DiscardPanel(panel_); }

    // The display painted on a known ground (its rounded frame leaves the corners).
    QImage Grab() {
        QImage image(display_->size(), QImage::Format_ARGB32);
        image.fill(Qt::magenta);
        display_->render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    }
    // The picture of QLineEdit's own paint.
    QImage GrabByQLineEdit() {
        display_->removeEventFilter(painter_);
        QImage image = Grab();
        display_->installEventFilter(painter_);
        return image;
    }
    // QLineEdit places its cursor where its own last paint put the text: at the text's start
    // it tells whether QLineEdit painted a new text or size.
    int CursorX() { return display_->inputMethodQuery(Qt::ImCursorRectangle).toRect().x(); }

    TempDir dir_;
    int panel_ = 0;
    QLineEdit* display_ = nullptr;
    QObject* painter_ = nullptr;
};

TEST_F(DisplaysTest, ADisplayLooksAsQLineEditPaintsIt) {
    struct Case {
        const char* text;
        Qt::Alignment align;
        QSize size;
        int pointSize; // 0: the panel's
        QColor base;   // invalid: the palette's
        bool dimmed;
        const char* styleSheet = "";
    };
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    const Case cases[] = {
        {"14.925", right, {136, 22}, 0, {}, false},
        {"1.930e-05", right, {136, 22}, 0, {}, false},
        {"-3", right, {60, 22}, 0, {}, false},
        {"45 %", Qt::AlignHCenter | Qt::AlignVCenter, {100, 22}, 0, {}, false},
        {"45 %", Qt::AlignHCenter | Qt::AlignVCenter, {101, 22}, 0, {}, false},
        {"25378", Qt::AlignLeft | Qt::AlignVCenter, {120, 22}, 0, {}, false},
        {"0.838", Qt::AlignRight | Qt::AlignTop, {120, 40}, 0, {}, false},
        {"0.838", Qt::AlignRight | Qt::AlignBottom, {120, 40}, 0, {}, false},
        {"0.838", right, {120, 17}, 0, {}, false},
        {"20.1729", right, {200, 30}, 15, {}, false},
        {"3.77132", right, {136, 22}, 0, Qt::yellow, false},
        {"3.77132", right, {136, 22}, 0, {}, true},
        {"12 ", right, {136, 22}, 0, {}, false},
        {"14.925",
         right,
         {136, 22},
         0,
         {},
         false,
         "QLineEdit[readOnly=\"true\"] { background: palette(window); }"},
        {"4.925", right, {136, 22}, 0, {}, false, "QLineEdit { color: #b00000; }"},
        {"14.92", right, {136, 22}, 0, {}, false, "QLineEdit:read-only { color: #0000a0; }"},
        {"1.9", right, {136, 22}, 0, {}, true, "QLineEdit:disabled { color: #00a000; }"},
        {"14.925",
         right,
         {136, 22},
         0,
         {},
         false,
         "QLineEdit { padding: 3px; border: 2px solid red; }"},
    };
    const QFont panelFont = display_->font();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        display_->setAlignment(c.align);
        display_->resize(c.size);
        QFont font = panelFont;
        if (c.pointSize) font.setPointSize(c.pointSize);
        display_->setFont(font);
        QPalette palette = QApplication::palette();
        if (c.base.isValid()) palette.setColor(QPalette::Base, c.base);
        display_->setPalette(palette);
        display_->setEnabled(!c.dimmed);
        display_->setStyleSheet(c.styleSheet);
        display_->setText(c.text);
        display_->setCursorPosition(0);
        const int before = CursorX();
        const QImage own = Grab();
        EXPECT_EQ(CursorX(), before) << "painted by QLineEdit";
        const QImage qt = GrabByQLineEdit();
        EXPECT_EQ(own, qt);
    }
}

// A text wider than the box scrolls, and a selection is drawn: QLineEdit paints both.
TEST_F(DisplaysTest, AWideTextAndASelectionArePaintedByQLineEdit) {
    display_->resize(50, 22);
    display_->setText("123456789.123456");
    const QImage qt = GrabByQLineEdit();
    EXPECT_EQ(Grab(), qt);

    display_->resize(136, 22);
    display_->setText("14.925");
    display_->setSelection(0, 2);
    const QImage selected = GrabByQLineEdit();
    EXPECT_EQ(Grab(), selected);
}

// A click maps to the character under the mouse, as QLineEdit places the text: its own last
// paint had the text at the left; the display has since put it at the right.
TEST_F(DisplaysTest, AClickLandsOnTheCharacterUnderTheMouse) {
    display_->resize(136, 22);
    display_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    display_->setText("1");
    (void)GrabByQLineEdit();
    display_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    display_->setText("53.73");
    (void)Grab();
    const int end = display_->contentsRect().right() - 4;
    const int first = end - display_->fontMetrics().horizontalAdvance("53.73") + 2;
    QTest::mouseClick(display_, Qt::LeftButton, {}, QPoint(first, 11));
    EXPECT_EQ(display_->cursorPosition(), 0);
    QTest::mouseDClick(display_, Qt::LeftButton, {}, QPoint(first, 11));
    EXPECT_EQ(display_->selectionStart(), 0);
    EXPECT_TRUE(display_->hasSelectedText());
}

// The looks a panel asks for by property are those of the style sheet that they replace:
// read-only boxes on the window's colour, group titles bold and what they hold not. (Qt's
// style sheet engine places a group's title and contents a pixel apart from the style's own.)
TEST(PanelLooks, PropertiesPaintAsTheStyleSheetTheyReplace) {
    ASSERT_EQ(StartUiEngine(), 1);
    auto form = [](int resource, const std::string& look) {
        const std::string n = std::to_string(resource);
        return PanelForm(resource,
                         R"(
<item>
  <widget class="QGroupBox" name="group)" +
                             n + R"(">
    <property name="title"><string>Flow</string></property>
    <layout class="QHBoxLayout" name="groupRow)" +
                             n + R"(">
      <item><widget class="QLabel" name="label)" +
                             n + R"("><property name="text">
        <string>Flow rate</string></property></widget></item>
      <item><widget class="QLineEdit" name="display)" +
                             n + R"(">
        <property name="readOnly"><bool>true</bool></property>
        <property name="text"><string>14.925</string></property></widget></item>
      <item><widget class="QLineEdit" name="edit)" +
                             n + R"(">
        <property name="text"><string>Hall A</string></property></widget></item>
      <item><widget class="QSpinBox" name="spin)" +
                             n + R"(">
        <property name="readOnly"><bool>true</bool></property>
        <property name="buttonSymbols"><enum>QAbstractSpinBox::NoButtons</enum></property>
        <property name="value"><number>42</number></property></widget></item>
    </layout>
  </widget>
</item>
<item><widget class="QLabel" name="outside)" +
                             n + R"("><property name="text">
  <string>Run time 0:00:56</string></property></widget></item>)",
                         look);
    };
    const std::string sheet =
        R"(<property name="styleSheet"><string>QLineEdit[readOnly="true"], )"
        R"(QAbstractSpinBox[readOnly="true"] { background: palette(window); } )"
        R"(QGroupBox { font-weight: bold; } QGroupBox * { font-weight: normal; })"
        R"(</string></property>)";
    const std::string properties =
        R"(<property name="readOnlyGround" stdset="0"><string>window</string></property>)"
        R"(<property name="boldGroupTitles" stdset="0"><bool>true</bool></property>)";
    TempDir dir;
    const std::string file = dir.file("looks.uir");
    WriteFile(file, PanelFile(form(1, sheet) + form(2, properties)));
    struct Look {
        QRgb display, spin, edit, window;
        bool titleBold, labelBold, displayBold;
    } looks[2];
    for (int resource : {1, 2}) {
        const int panel = LoadPanel(0, file.c_str(), resource);
        ASSERT_GT(panel, 0) << GetPanelLoadError();
        QWidget* window = PanelWidget(panel);
        window->resize(520, 90);
        DisplayPanel(panel);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        const QImage image = window->grab().toImage();
        auto find = [&](const char* name) {
            return window->findChild<QWidget*>(name + QString::number(resource));
        };
        // A point of a box's ground, away from its frame and its text.
        auto ground = [&](const char* name, bool right) {
            QWidget* w = find(name);
            const QPoint at(right ? w->width() - 6 : 6, w->height() / 2);
            return image.pixel(w->mapTo(window, at));
        };
        looks[resource - 1] = {ground("display", true),       ground("spin", true),
                               ground("edit", true),          image.pixel(2, window->height() - 2),
                               find("group")->font().bold(),  find("label")->font().bold(),
                               find("display")->font().bold()};
        DiscardPanel(panel);
    }
    for (const Look& look : looks) {
        EXPECT_EQ(look.display, look.window);
        EXPECT_EQ(look.spin, look.window);
        EXPECT_NE(look.edit, look.window);
        EXPECT_TRUE(look.titleBold);
        EXPECT_FALSE(look.labelBold);
        EXPECT_FALSE(look.displayBold);
    }
    EXPECT_EQ(looks[0].edit, looks[1].edit);
}

} // namespace
