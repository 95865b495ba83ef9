#pragma once
// Starts the user-interface engine for a test program; InitCVIRTE's result (1: started, or
// running already).
#include "platform/userint.h"

inline int StartUiEngine() {
    static char name[] = "tests_platform";
    static char* argv[] = {name, nullptr};
    return InitCVIRTE(1, argv);
}
