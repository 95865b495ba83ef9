// Labels that show a long text (a folder's path) in the width their row leaves them, on real
// widgets offscreen: cut in the middle with an ellipsis, the whole text still read back.
#include "platform/qt_access.h"
#include "platform/userint.h"
#include "support/temp_prefix.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <string>

namespace {

const char kForm[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
  <class>Labels</class>
  <widget class="QWidget" name="Labels">
    <widget class="QWidget" name="PANEL">
      <property name="resource" stdset="0"><number>1</number></property>
      <layout class="QHBoxLayout" name="row">
        <item>
          <widget class="QLabel" name="FOLDER">
            <property name="elide" stdset="0"><bool>true</bool></property>
          </widget>
        </item>
        <item><widget class="QLabel" name="PLAIN"/></item>
      </layout>
    </widget>
  </widget>
</ui>
)";

enum { FOLDER = 1, PLAIN };
const CtrlBinding kControls[] = {{FOLDER, "FOLDER", CTRL_ANY}, {PLAIN, "PLAIN", CTRL_ANY}};

TEST(Labels, ALongTextIsCutInTheMiddleToItsWidthAndReadBackWhole) {
    static char name[] = "tests_platform";
    static char* argv[] = {name, nullptr};
    ASSERT_EQ(InitCVIRTE(1, argv), 1);
    TempDir dir;
    const std::string file = dir.file("labels.uir");
    WriteFile(file, kForm);
    ASSERT_EQ(DeclarePanelControls(file.c_str(), 1, kControls, 2), 0);
    const int panel = LoadPanel(0, file.c_str(), 1);
    ASSERT_GT(panel, 0) << GetPanelLoadError();
    DisplayPanel(panel);
    auto* folder = qobject_cast<QLabel*>(CtrlWidget(panel, FOLDER));
    auto* window = PanelWidget(panel);
    window->resize(300, 40);
    QApplication::processEvents();

    const std::string path = "Record log: /home/operator/.local/share/KTR218user/data/2026/" +
                             std::string(80, 'x') + "/end";
    ASSERT_EQ(SetCtrlVal(panel, FOLDER, path.c_str()), 0);
    ASSERT_EQ(SetCtrlVal(panel, PLAIN, "Link open"), 0);
    const QString shown = folder->text();
    EXPECT_TRUE(shown.startsWith("Record")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("/end")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << "an ellipsis where it is cut";
    EXPECT_LE(folder->fontMetrics().horizontalAdvance(shown), folder->width());
    char back[512] = "";
    ASSERT_EQ(GetCtrlVal(panel, FOLDER, back, sizeof back), 0);
    EXPECT_EQ(back, path);

    // Room enough: the whole text.
    window->resize(4000, 40);
    QApplication::processEvents();
    EXPECT_EQ(folder->text().toStdString(), path);
    DiscardPanel(panel);
}

} // namespace
