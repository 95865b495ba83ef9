#pragma once
// What the end-to-end runs of KTR218user share: a prefix with the data folder, the
// program's environment, and the count of record requests in the simulator's log.
#include "support/sim_process.h"
#include "support/temp_prefix.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <string>

template <typename Param> class ProgramOnSimTest : public ::testing::TestWithParam<Param> {
  protected:
    void SetUp() override {
        prefix = std::filesystem::path(dir.path()) / "prefix";
        std::filesystem::create_directories(prefix / "c" / "ProgramData" / "MERIDAX SoftWare Data");
    }
    std::map<std::string, std::string> Env() const {
        return {{"ORLIX_PREFIX", prefix.string()},
                {"ORLIX_WINVER", "10.0"},
                {"QT_QPA_PLATFORM", "offscreen"}};
    }
    // GetRecord requests (code 0x82) the simulator has logged so far.
    static size_t RecordRequests(const SimProcess& sim) {
        size_t n = 0;
        for (const std::string& line : sim.logLines()) {
            auto j = nlohmann::json::parse(line, nullptr, false);
            n += !j.is_discarded() && j.value("code", -1) == 0x82;
        }
        return n;
    }

    TempDir dir;
    std::filesystem::path prefix;
};
