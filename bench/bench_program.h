#pragma once
// The program's start-up for a benchmark that drives its screens: offscreen without a
// display, a prefix of its own in a temporary folder, the panels registered and the data
// folder worked out; popups go to stderr. Also the program's serial link and a full trend chart,
// as the benchmarks of its polling set them up.
#include "app/app.h"
#include "app/panel_ids.h"
#include "orlix/link/config.h"
#include "orlix/link/transport.h"
#include "platform/userint.h"
#include "platform/utility.h"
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

// The program's link over a serial device, as its configuration sets one: COM9 is `device`.
inline bool OpenSerialLink(const std::string& device) {
    setenv("ORLIX_COM9", device.c_str(), 1);
    TypLacza = ORLIX_LINK_SERIAL;
    NrZlaczaRS = 9;
    CzasOczekiwaniaRS = 0.5;
    NrIdProg = 113;
    return Orlix_IniZlacze(0) == 0;
}

// A preview screen's chart full for `seconds`, a point a second up to now, as after a module
// reported that long: flow(i) is the flow i seconds ago.
inline void FillChartUpToNow(int panel, long seconds, double (*flow)(long), double setPoint) {
    const double now = WallClock();
    ClearStripChart(panel, PREV_CHART);
    for (long i = seconds - 1; i >= 0; --i) {
        const double values[2] = {flow(i), setPoint};
        PlotStripChartAt(panel, PREV_CHART, now - static_cast<double>(i), values, 2);
    }
}
