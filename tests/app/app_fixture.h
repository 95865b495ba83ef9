#pragma once
// Shared set-up of the application tests: a fresh prefix for every test, the
// engine started once, popups recorded instead of shown.
#include "app/app.h"
#include "platform/notice.h"
#include "platform/userint.h"
#include "support/popup_recorder.h"
#include "vexa/sysinfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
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

inline std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteAll(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A fresh Windows machine for one test: its own prefix, version 10.0.
class AppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        StartEngineOnce();
        char tmpl[] = "/tmp/ktr218-app-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        prefix = tmpl;
        // Like every Windows machine, the prefix has C:\ProgramData.
        std::filesystem::create_directories(prefix / "c" / "ProgramData");
        setenv("ORLIX_PREFIX", prefix.c_str(), 1);
        setenv("ORLIX_WINVER", "10.0", 1);
        Popups().clear();
        SetPopupHandler(RecordPopup);
    }
    void TearDown() override {
        SetPopupHandler(RecordPopup);
        std::error_code ec;
        std::filesystem::remove_all(prefix, ec);
    }
    std::filesystem::path DataDirPath() const {
        return prefix / "c" / "ProgramData" / "MERIDAX SoftWare Data";
    }
    std::filesystem::path prefix;
};

} // namespace apptest
