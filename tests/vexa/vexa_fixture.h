#pragma once
// A fresh prefix directory per test (the Windows machine the library sees) and a
// scripted popup handler that records every message instead of showing a dialog. The
// library's notices are shown as popups, as the program shows them.
#include "platform/notice.h"
#include "platform/userint.h"
#include "support/popup_recorder.h"
#include "support/temp_prefix.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

class VexaPrefixTest : public ::testing::Test {
  protected:
    void SetUp() override {
        prefix_ = machine_.path();
        RecordedPopups().clear();
        ConnectNoticesToPopups();
        SetPopupHandler(RecordPopup);
    }
    void TearDown() override { SetPopupHandler(nullptr); }
    // Writes a file under the prefix (e.g. "p/Vexa/Dane/x.Dan"), creating its folders.
    std::filesystem::path WriteFile(const std::string& relative, const std::string& contents) {
        return ::WriteFile(prefix_ / relative, contents);
    }
    TempPrefix machine_;
    std::filesystem::path prefix_; // machine_.path()
};
