#pragma once
// The kit's Program under the name the end-to-end tests first used (support/program.h).
#include "support/program.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace e2e {

class ProgramRun : public Program {
  public:
    // Output is kept by Program; outputFile is no longer written.
    ProgramRun(const std::string& program, const std::vector<std::string>& args,
               const ProgramEnv& env, const std::filesystem::path& /*outputFile*/)
        : Program(program, args, env) {}
    int Wait(double seconds = 30.0) { return wait(seconds); }
    void Signal(int sig) { signal(sig); }
    bool Running() { return running(); }
    std::string Output() const { return output(); }
};

using ::WaitFor;

} // namespace e2e
