#pragma once
// Shared set-up of the application tests: a fresh prefix for every test, the
// engine started once, popups recorded instead of shown.
#include "app/app.h"
#include "platform/notice.h"
#include "platform/userint.h"
#include "support/popup_recorder.h"
#include "support/temp_prefix.h"
#include "vexa/sysinfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace apptest {

using Popup = RecordedPopup;
inline std::vector<Popup>& Popups() {
    return RecordedPopups();
}

inline void StartEngineOnce() {
    static bool started = false;
    if (started) return;
    static char arg0[] = "KTR218user";
    static char* argv[] = {arg0, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_NE(InitCVIRTE(1, argv), 0);
    ConnectNoticesToPopups(); // as the program does at start-up
    Fun_RegisterPanels();
    started = true;
}

// The kit's file helpers under the names these tests first used.
inline std::string ReadAll(const std::filesystem::path& p) {
    return ReadFile(p);
}
inline void WriteAll(const std::filesystem::path& p, const std::string& text) {
    WriteFile(p, text);
}

// A fresh Windows machine for one test: its own prefix, version 10.0.
class AppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        StartEngineOnce();
        prefix = machine.path();
        // Like every Windows machine, the prefix has C:\ProgramData.
        machine.mkdir("C:\\ProgramData");
        Popups().clear();
        SetPopupHandler(RecordPopup);
    }
    void TearDown() override { SetPopupHandler(RecordPopup); }
    std::filesystem::path DataDirPath() const {
        return prefix / "c" / "ProgramData" / "MERIDAX SoftWare Data";
    }
    TempPrefix machine;
    ScopedEnv winver{"ORLIX_WINVER", "10.0"};
    std::filesystem::path prefix; // machine.path()
};

} // namespace apptest
