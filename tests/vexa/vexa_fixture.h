#pragma once
// A fresh prefix directory per test (the Windows machine the library sees) and a
// scripted popup handler that records every message instead of showing a dialog. The
// library's notices are shown as popups, as the program shows them.
#include "platform/notice.h"
#include "platform/userint.h"
#include "support/popup_recorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class VexaPrefixTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "vexa-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        prefix_ = pattern;
        setenv("ORLIX_PREFIX", prefix_.c_str(), 1);
        RecordedPopups().clear();
        ConnectNoticesToPopups();
        SetPopupHandler(RecordPopup);
    }
    void TearDown() override {
        SetPopupHandler(nullptr);
        unsetenv("ORLIX_PREFIX");
        std::error_code ec;
        std::filesystem::remove_all(prefix_, ec);
    }
    // Writes a file under the prefix (e.g. "p/Vexa/Dane/x.Dan"), creating its folders.
    std::filesystem::path WriteFile(const std::string& relative, const std::string& contents) {
        std::filesystem::path path = prefix_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    std::filesystem::path prefix_;
};
