// The shipped panel files load with the bindings the program and its libraries declare:
// every control id, widget name and kind, and every callback name, from their own tables.
#include "app/panel_ids.h"
#include "app_fixture.h"
#include "orlix/services/dialogs.h"
#include "platform/qt_access.h"
#include "vexa/datafile_panel.h"

#include <QDoubleSpinBox>
#include <QLineEdit>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// ORLIX_SOURCE_DIR comes from outside this file; every Load and the directory scan below resolve
// under this folder.
const fs::path kShipped = fs::path(ORLIX_SOURCE_DIR) / "panels";

// The panels each shipped file holds, as the code that loads them names them.
struct ShippedFile {
    const char* name;
    // Each id is loaded on its own, and each must give a positive panel handle.
    std::vector<int> resources;
};
// Each shipped panel file is listed once; the first test fails for any .uir file in kShipped not
// named here, so a new file needs an entry.
const ShippedFile kFiles[] = {
    {KTR218_PANEL_FILE_NAME, {PANEL_MAIN, PANEL_PREVIEW, PANEL_SETTINGS}},
    {VEXA_PANEL_FILE_NAME, {VEXA_PANEL_PROGRESS, VEXA_PANEL_COMMENT}},
    {"OrlixG.Uir", {ORLIX_PANEL_ADDRESS, ORLIX_PANEL_CONNECTOR, ORLIX_PANEL_IO_EDITOR}},
};

class PanelFiles : public apptest::AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp(); // the program's own tables are registered at start-up
        // Runs after the base SetUp, so these declarations are in place before any Load.
        Vexa_DeclarePanelControls();
    }
    void TearDown() override {
        // Only handles that loaded are kept, so each discard gets a real panel, and all are
        // discarded before the base tear-down.
        for (int p : loaded)
            DiscardPanel(p);
        AppTest::TearDown();
    }
    // The Orlix dialogs declare their bindings as they load their panels.
    int Load(const std::string& file, int resource) {
        const std::string path = (kShipped / file).string();
        // The name is compared exactly, so only this spelling goes through Orlix_ZaladujPanel;
        // other files load with LoadPanel and parent 0.
        int panel = file == "OrlixG.Uir" ? Orlix_ZaladujPanel(path.c_str(), nullptr, resource)
                                         : LoadPanel(0, path.c_str(), resource);
        // A failed load, zero or below, is returned for the test to report but not kept, so
        // TearDown never discards it.
        if (panel > 0) loaded.push_back(panel);
        return panel;
    }
    std::vector<int> loaded;
};

TEST_F(PanelFiles, EveryShippedFileLoadsEveryPanelItsCodeDeclares) {
    std::set<std::string> known;
    for (const ShippedFile& f : kFiles) {
        // A name counts as known even when its load fails, so the scan below reports only unlisted
        // files, not broken ones.
        known.insert(f.name);
        for (int resource : f.resources)
            EXPECT_GT(Load(f.name, resource), 0) << GetPanelLoadError();
    }
    for (const auto& entry : fs::directory_iterator(kShipped)) {
        std::string ext = entry.path().extension().string();
        // The extension is lowered so ".UIR" or ".Uir" also count, but the file name is then
        // matched against kFiles case-sensitively.
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (ext == ".uir") {
            EXPECT_TRUE(known.count(entry.path().filename().string())) << entry;
        }
    }
}

TEST_F(PanelFiles, MainAndPreviewScreensHaveTheirStartingValuesAndLimits) {
    const int main = Load(KTR218_PANEL_FILE_NAME, PANEL_MAIN);
    ASSERT_GT(main, 0) << GetPanelLoadError();
    const int preview = Load(KTR218_PANEL_FILE_NAME, PANEL_PREVIEW);
    ASSERT_GT(preview, 0) << GetPanelLoadError();

    int value = -1;
    double interval = 0;
    ASSERT_EQ(GetCtrlAttribute(main, MAIN_TIMER, ATTR_ENABLED, &value), 0);
    EXPECT_EQ(value, 0);
    ASSERT_EQ(GetCtrlAttribute(main, MAIN_TIMER, ATTR_INTERVAL, &interval), 0);
    EXPECT_EQ(interval, 1.0);
    char text[16];
    // The time-source selector is read as text "PC" and as value 0; index 1 must give value 1
    // labelled "module", which fixes the order of its items.
    ASSERT_EQ(GetCtrlVal(main, MAIN_TIMESOURCE, text, sizeof text), 0);
    EXPECT_STREQ(text, "PC");
    ASSERT_EQ(GetCtrlVal(main, MAIN_TIMESOURCE, &value), 0);
    EXPECT_EQ(value, 0);
    ASSERT_EQ(GetValueFromIndex(main, MAIN_TIMESOURCE, 1, &value), 0);
    EXPECT_EQ(value, 1);
    ASSERT_EQ(GetLabelFromIndex(main, MAIN_TIMESOURCE, 1, text, sizeof text), 0);
    EXPECT_STREQ(text, "module");
    EXPECT_TRUE(qobject_cast<QLineEdit*>(CtrlWidget(main, MAIN_SERIAL))->isReadOnly());

    double min = -1, max = -1, back = 0;
    // These reads' return codes are not checked; the -1 starting values make a failed read show up
    // in the expectations instead.
    GetCtrlAttribute(preview, PREV_SETPOINT, ATTR_MIN_VALUE, &min);
    GetCtrlAttribute(preview, PREV_SETPOINT, ATTR_MAX_VALUE, &max);
    EXPECT_EQ(min, 0.0);
    EXPECT_EQ(max, 1000.0);
    EXPECT_EQ(qobject_cast<QDoubleSpinBox*>(CtrlWidget(preview, PREV_SETPOINT))->decimals(), 2);
    GetCtrlAttribute(preview, PREV_LEVEL, ATTR_MAX_VALUE, &max);
    EXPECT_EQ(max, 100.0);
    // 10 * 1.293e-6 = 1.293e-5: the read-back checks the stored double, the widget text checks the
    // display format "1.293e-05".
    ASSERT_EQ(SetCtrlVal(preview, PREV_FLOW3, 10 * 1.293e-6), 0);
    ASSERT_EQ(GetCtrlVal(preview, PREV_FLOW3, &back), 0);
    EXPECT_DOUBLE_EQ(back, 1.293e-5);
    EXPECT_EQ(qobject_cast<QLineEdit*>(CtrlWidget(preview, PREV_FLOW3))->text(), "1.293e-05");
    // 0xBEEF is above 32767, so the address control must keep it as a whole int.
    ASSERT_EQ(SetCtrlVal(preview, PREV_NETADDRESS, 0xBEEF), 0);
    ASSERT_EQ(GetCtrlVal(preview, PREV_NETADDRESS, &value), 0);
    EXPECT_EQ(value, 0xBEEF);
}

} // namespace
