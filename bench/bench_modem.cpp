// The modem path against orlix-sim --modem, in one run:
//   config    the time to open the modem configuration dialog offscreen (its twenty or so AT
//             exchanges), until its event loop takes the first event;
//   wait      the processor time spent per second while the dialing panel waits for a modem
//             that never answers (cancelled after a while), and its wake-ups;
//   identify  the round trip of Orlix_PrzedstawSie(40) through the modem connection and
//             over a direct pseudo-terminal to a second orlix-sim, interleaved round by
//             round (the link reopened on the other line between rounds, untimed).
//
//   bench_modem [trials] [exchanges] [wait-seconds]     default 5 50 2
//   bench_modem --quick                                 1 trial, 5 exchanges, 0.5 s wait

#include "bench_sim.h"
#include "support/cpu_time.h"

#include "orlix/link/config.h"
#include "orlix/link/transport.h"
#include "orlix/modem/modem_dialogs.h"
#include "orlix/services/identify.h"
#include "platform/notice.h"
#include "platform/userint.h"
#include "platform/utility.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

enum { kModemPort = 1, kDirectPort = 2 };

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

long Wakeups() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_nvcsw + u.ru_nivcsw;
}

void Quiet(const char*, const char*) {}

bool OpenLinkOn(int port) {
    TypLacza = ORLIX_LINK_SERIAL;
    NrZlaczaRS = port;
    CzasOczekiwaniaRS = 0.5;
    NrIdProg = 113;
    return Orlix_IniZlacze(0) == 0;
}

// Presses a button of the visible top-level panel `panel`.
void Press(const char* panel, const char* control) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->objectName() == QLatin1String(panel))
            if (auto* b = top->findChild<QAbstractButton*>(QLatin1String(control))) b->click();
}

// ---- config: opening the configuration dialog ---------------------------------------------------

// Seconds from the call to the dialog's first pass of its event loop.
double OpenConfigDialog() {
    double start = Timer(), opened = -1;
    QTimer::singleShot(0, [&] {
        opened = Timer();
        Press("ORLIX_MODEM_CONFIG", "MCFG_CLOSE");
    });
    Orlix_KonfiguracjaModemu(kModemPort);
    return opened < 0 ? -1 : opened - start;
}

// ---- wait: dialing a number that never answers --------------------------------------------------

struct WaitCost {
    double cpuPerSecond = 0, wakeupsPerSecond = 0;
    int result = -1;
};

WaitCost WaitForSilentAnswer(double seconds) {
    int panel = Orlix_ZaladujPanelModemu(ORLIX_PANEL_DIALING);
    InstallPopup(panel);
    Orlix_Modem_CzasOczekiwania = 0.2;
    double cpu0 = 0, wall0 = 0, cpu = 0, wall = 0;
    long wake0 = 0, wake = 0;
    QTimer start, cancel;
    start.setSingleShot(true);
    cancel.setSingleShot(true);
    QObject::connect(&start, &QTimer::timeout, [&] {
        cpu0 = ProcessCpuSeconds();
        wall0 = Timer();
        wake0 = Wakeups();
        cancel.start(static_cast<int>(seconds * 1000));
    });
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        cpu = ProcessCpuSeconds() - cpu0;
        wall = Timer() - wall0;
        wake = Wakeups() - wake0;
        Press("ORLIX_MODEM_DIALING", "MDIAL_CANCEL");
    });
    start.start(0);
    WaitCost w;
    w.result = Orlix_WybierzNumer(kModemPort, "999", ORLIX_DIAL_TONE, panel);
    RemovePopup(panel);
    DiscardPanel(panel);
    if (wall > 0) {
        w.cpuPerSecond = cpu / wall;
        w.wakeupsPerSecond = static_cast<double>(wake) / wall;
    }
    return w;
}

// ---- identify: through the modem and direct
// --------------------------------------------------------

struct RoundTrip {
    double wallMs = 0, cpuUs = 0;
    int failures = 0;
};

RoundTrip Identify(int exchanges) {
    RoundTrip r;
    double wall0 = Timer(), cpu0 = ProcessCpuSeconds();
    for (int i = 0; i < exchanges; ++i) {
        int type = 0;
        if (Orlix_PrzedstawSie(40, &type) != 0) ++r.failures;
    }
    r.wallMs = (Timer() - wall0) * 1e3 / exchanges;
    r.cpuUs = (ProcessCpuSeconds() - cpu0) * 1e6 / exchanges;
    return r;
}

// The modem line with the connection up: dialed again when it was lost.
bool OnModemConnection() {
    if (!OpenLinkOn(kModemPort)) return false;
    int type = 0;
    if (Orlix_PrzedstawSie(40, &type) == 0) return true;
    Orlix_Modem_CzasOczekiwania = 0.5;
    if (Orlix_WybierzNumer(kModemPort, "123", ORLIX_DIAL_TONE, 0) != 0) return false;
    Orlix_PrzywrocCzasOczekiwania();
    Orlix_SprawCzyJestEcho(); // the connection's line, not the modem's command echo
    return Orlix_PrzedstawSie(40, &type) == 0;
}

void CompareRoundTrips(int trials, int exchanges) {
    std::vector<double> modemMs, directMs, modemCpu, directCpu, ratios;
    int failures = 0;
    for (int t = 0; t < trials; ++t) {
        if (!OnModemConnection()) {
            std::printf("identify: no modem connection\n");
            return;
        }
        RoundTrip m = Identify(exchanges);
        if (!OpenLinkOn(kDirectPort)) return;
        RoundTrip d = Identify(exchanges);
        modemMs.push_back(m.wallMs);
        directMs.push_back(d.wallMs);
        modemCpu.push_back(m.cpuUs);
        directCpu.push_back(d.cpuUs);
        ratios.push_back(d.wallMs > 0 ? m.wallMs / d.wallMs : 0);
        failures += m.failures + d.failures;
    }
    std::printf("identify 40 round trip (medians of %d rounds of %d, interleaved)\n", trials,
                exchanges);
    std::printf("  through the modem   %7.3f ms  cpu %7.1f us\n", Median(modemMs),
                Median(modemCpu));
    std::printf("  direct pty          %7.3f ms  cpu %7.1f us\n", Median(directMs),
                Median(directCpu));
    std::printf("  ratio modem / direct: %.2f (median of the rounds' ratios), failures %d\n",
                Median(ratios), failures);
}

} // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    int trials = quick ? 1 : argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    int exchanges = quick ? 5 : argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
    double waitSeconds = quick ? 0.5 : argc > 3 ? std::max(0.5, std::atof(argv[3])) : 2.0;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char dir[] = "/tmp/bench_modem.XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) return 1; // "Orlix.Gkp" lands here
    setenv("ORLIX_PREFIX", dir, 1);
    Sim modem, direct;
    std::string modemPty = std::string(dir) + "/modem", directPty = std::string(dir) + "/direct";
    if (!StartSimWith({"--pty", modemPty, "--modem", "--phone", "123=connect:33600", "--phone",
                       "999=silent", "--answer-delay-ms", "100", "--report-interval", "0"},
                      &modem) ||
        !StartSimWith({"--pty", directPty, "--report-interval", "0"}, &direct)) {
        std::fprintf(stderr, "bench_modem: orlix-sim did not start\n");
        return 1;
    }
    setenv("ORLIX_COM1", modem.pty.c_str(), 1);
    setenv("ORLIX_COM2", direct.pty.c_str(), 1);
    static char name[] = "bench_modem";
    static char* args[] = {name, nullptr};
    InitCVIRTE(1, args);
    SetNoticeHooks({Quiet, nullptr});
    int rc = 0;
    if (!OpenLinkOn(kModemPort)) {
        rc = 1;
    } else {
        std::vector<double> opens;
        for (int t = 0; t < trials; ++t)
            opens.push_back(OpenConfigDialog());
        std::printf("config dialog opening (median of %d): %.3f s (goal < 0.6 s)\n", trials,
                    Median(opens));
        WaitCost w = WaitForSilentAnswer(waitSeconds);
        std::printf("dial answer wait: cpu %.4f s per second, %.0f wake-ups per second "
                    "(goal < 0.02 s; result %d)\n",
                    w.cpuPerSecond, w.wakeupsPerSecond, w.result);
        CompareRoundTrips(trials, exchanges);
        if (OpenLinkOn(kModemPort)) Orlix_RozlaczModem(kModemPort);
        Orlix_ZamZlacze();
    }
    StopSim(modem);
    StopSim(direct);
    std::filesystem::remove_all(dir);
    return rc;
}
