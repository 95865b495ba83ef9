#pragma once
// Runs the built `orlix` as a user does and collects what it printed.
#include "support/program.h"

#include <string>
#include <vector>

using OrlixRun = Ran;

// args after the program name; ends it after timeoutSeconds.
inline OrlixRun RunOrlix(const std::vector<std::string>& args, double timeoutSeconds = 60.0) {
    return RunProgram("orlix", args, {}, timeoutSeconds);
}
