#pragma once
// The program's start-up for a benchmark that drives its screens: offscreen without a
// display, a prefix of its own in a temporary folder, the panels registered and the data
// folder worked out; popups go to stderr.
#include "app/app.h"
#include "platform/userint.h"
#include "vexa/sysinfo.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

inline int PrintPopup(const PopupRequest& r, char*, int) {
    std::fprintf(stderr, "popup: %s: %s\n", r.title, r.text);
    return 0;
}

// tag names the temporary prefix ("bench-<tag>-XXXXXX"), which *prefix receives. False when
// a step fails.
inline bool StartBenchProgram(int argc, char** argv, const char* tag, std::string* prefix) {
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string dir =
        std::filesystem::temp_directory_path() / (std::string("bench-") + tag + "-XXXXXX");
    if (!mkdtemp(dir.data())) return false;
    setenv("ORLIX_PREFIX", dir.c_str(), 1);
    *prefix = dir;
    if (InitCVIRTE(argc, argv) == 0) return false;
    SetPopupHandler(PrintPopup);
    std::snprintf(ProgramName, sizeof ProgramName, "%s", argv[0]);
    Fun_RegisterPanels();
    return Vexa_ZbierzInfoOSystemie(KTR218_PROGRAM_NAME) == 0;
}
