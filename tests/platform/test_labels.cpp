// Labels that show a long text (a folder's path) in the width their row leaves them, on real
// widgets offscreen: cut in the middle with an ellipsis, the whole text still read back.
#include "platform/qt_access.h"
#include "platform/userint.h"
#include "support/panel_form.h"
#include "support/temp_prefix.h"
#include "support/ui_engine.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>

#include <gtest/gtest.h>

#include <string>

namespace {

// The form has one panel with two rows. In pathRow, FOLDER carries the dynamic property elide and
// shares the row's width with PLAIN. In clockRow, CLOCK carries the dynamic property steady and
// sits beside a horizontal spacer that takes the remaining width, so the clock can be given more
// room when it grows.
const std::string kForm = PanelFile(PanelForm(1, R"(
<item>
  <widget class="QWidget" name="pathRow">
    <layout class="QHBoxLayout" name="row">
      <item>
        <widget class="QLabel" name="FOLDER">
          <property name="elide" stdset="0"><bool>true</bool></property>
        </widget>
      </item>
      <item><widget class="QLabel" name="PLAIN"/></item>
    </layout>
  </widget>
</item>
<item>
  <widget class="QWidget" name="clockRow">
    <layout class="QHBoxLayout" name="clockLayout">
      <item>
        <widget class="QLabel" name="CLOCK">
          <property name="steady" stdset="0"><bool>true</bool></property>
        </widget>
      </item>
      <item>
        <spacer name="rest">
          <property name="orientation"><enum>Qt::Horizontal</enum></property>
        </spacer>
      </item>
    </layout>
  </widget>
</item>
)"));

// Control ids start at 1. kControls ties each id to the widget of that name in the form, and
// CTRL_ANY accepts a widget of any kind.
enum { FOLDER = 1, PLAIN, CLOCK };
const CtrlBinding kControls[] = {
    {FOLDER, "FOLDER", CTRL_ANY}, {PLAIN, "PLAIN", CTRL_ANY}, {CLOCK, "CLOCK", CTRL_ANY}};

// Counts the layout requests a widget receives.
struct LayoutRequests : QObject {
    int count = 0;
    // Only QEvent::LayoutRequest is counted. Returning false lets every event still reach the
    // watched widget, so counting never changes what the widget does.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::LayoutRequest) ++count;
        return false;
    }
};

// Gives -1 if the engine does not start (anything but 1) or the controls cannot be declared;
// otherwise gives LoadPanel's result, which the tests require to be above 0. The form file is
// written into dir.
int LoadLabels(const TempDir& dir) {
    if (StartUiEngine() != 1) return -1;
    const std::string file = dir.file("labels.uir");
    WriteFile(file, kForm);
    if (DeclarePanelControls(file.c_str(), 1, kControls, 3) != 0) return -1;
    return LoadPanel(0, file.c_str(), 1);
}

TEST(Labels, ALongTextIsCutInTheMiddleToItsWidthAndReadBackWhole) {
    TempDir dir;
    const int panel = LoadLabels(dir);
    ASSERT_GT(panel, 0) << GetPanelLoadError();
    DisplayPanel(panel);
    auto* folder = qobject_cast<QLabel*>(CtrlWidget(panel, FOLDER));
    auto* window = PanelWidget(panel);
    // A 300-pixel window leaves FOLDER far less width than the path needs, so the label must cut
    // the text.
    window->resize(300, 40);
    QApplication::processEvents();

    // The 80 x's make the path too long for the row whatever the font, while its start and its
    // "/end" stay easy to check.
    const std::string path = "Record log: /home/operator/.local/share/KTR218user/data/2026/" +
                             std::string(80, 'x') + "/end";
    ASSERT_EQ(SetCtrlVal(panel, FOLDER, path.c_str()), 0);
    ASSERT_EQ(SetCtrlVal(panel, PLAIN, "Link open"), 0);
    // text() is what the label shows. The cut keeps the text's start and end and puts U+2026 where
    // the middle was taken out.
    const QString shown = folder->text();
    EXPECT_TRUE(shown.startsWith("Record")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("/end")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << "an ellipsis where it is cut";
    EXPECT_LE(folder->fontMetrics().horizontalAdvance(shown), folder->width());
    // GetCtrlVal must give the whole value, not the cut text; 512 bytes hold the full path.
    char back[512] = "";
    ASSERT_EQ(GetCtrlVal(panel, FOLDER, back, sizeof back), 0);
    EXPECT_EQ(back, path);

    // Room enough: the whole text.
    window->resize(4000, 40);
    // The resize takes effect only once the event loop runs, and the label then shows the whole
    // path again.
    QApplication::processEvents();
    EXPECT_EQ(folder->text().toStdString(), path);
    DiscardPanel(panel);
}

// A steady label (a run time, new each second) lays its window out again only when its text
// grows beyond its width, and paints its own ground.
TEST(Labels, ASteadyLabelAsksForANewLayoutOnlyWhenItsTextGrows) {
    TempDir dir;
    const int panel = LoadLabels(dir);
    ASSERT_GT(panel, 0) << GetPanelLoadError();
    DisplayPanel(panel);
    auto* clock = qobject_cast<QLabel*>(CtrlWidget(panel, CLOCK));
    ASSERT_NE(clock, nullptr);
    // The first value is set before the filter is installed, so the label's first sizing is not
    // counted.
    ASSERT_EQ(SetCtrlVal(panel, CLOCK, "0:00:00"), 0);
    QApplication::processEvents();
    LayoutRequests requests;
    // The filter goes on the parent, clockRow, because that widget holds the layout that would be
    // asked to lay out again.
    clock->parentWidget()->installEventFilter(&requests);
    // Every text keeps the seven-character shape of "0:00:00", so none of them should need more
    // than the width the label already has.
    for (const char* text : {"0:00:01", "0:00:02", "0:01:00", "1:11:11", "0:00:03"}) {
        ASSERT_EQ(SetCtrlVal(panel, CLOCK, text), 0);
        QApplication::processEvents();
        EXPECT_EQ(clock->text().toStdString(), text);
    }
    EXPECT_EQ(requests.count, 0);
    // A steady label paints its own background (autoFillBackground).
    EXPECT_TRUE(clock->autoFillBackground());

    ASSERT_EQ(SetCtrlVal(panel, CLOCK, "1000:00:00"), 0); // wider: the row gives it room
    QApplication::processEvents();
    EXPECT_GE(requests.count, 1);
    // Once the row is laid out again, the label is at least as wide as its size hint.
    EXPECT_GE(clock->width(), clock->sizeHint().width());
    char back[64] = "";
    ASSERT_EQ(GetCtrlVal(panel, CLOCK, back, sizeof back), 0);
    EXPECT_STREQ(back, "1000:00:00");
    clock->parentWidget()->removeEventFilter(&requests);
    DiscardPanel(panel);
}

} // namespace
