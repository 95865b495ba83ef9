// The program's polling path against orlix-sim: one timer tick drains a queue of records
// through the record service into real preview screens (offscreen), over a
// pseudo-terminal and over the TCP relay on loopback. Printed next to a raw ping-pong of
// the same byte counts over the same kind of channel, with the time per record spent in
// the screen update.
//
//   bench_polling [records]        default 10000 per channel

#include "app/app.h"
#include "app/panel_ids.h"
#include "bench_channels.h"
#include "coordinator/ktr218.h"
#include "orlix/link/config.h"
#include "orlix/link/transport.h"
#include "platform/userint.h"
#include "vexa/sysinfo.h"

#include <filesystem>
#include <string>

namespace {

struct Drain {
    double rate = 0;
    int left = -1; // records still queued after the tick
};

Drain DrainOneTick(int n) {
    Drain d;
    InicjujZmienne();
    if (WyswietlGrafikeEkrGl(PanelFilePath) != 0) return d;
    double start = Now();
    CbkFun_MainTimer(MainPanel, MAIN_TIMER, EVENT_TIMER_TICK, nullptr, 0, 0);
    d.rate = n / (Now() - start);
    KTR218_GetSizeOfFIFO(CoordinatorAddress, &d.left);
    for (DeviceSlot& s : DeviceList)
        if (s.used) DiscardPanel(s.previewPanel);
    WycofajGrafikeEkrGl();
    return d;
}

// Microseconds per record spent writing a record's values into a preview screen.
double ScreenUpdateMicros(int n) {
    InicjujZmienne();
    WyswietlGrafikeEkrGl(PanelFilePath);
    int slot = Fun_AddDeviceToList(1, 2);
    double start = Now();
    for (int i = 0; i < n; ++i)
        Fun_AddValuesToPrevScr(slot, static_cast<unsigned char>(i & 1 ? 1 : 3), 0x1234,
                               10.0f + i % 7, 12.5f, 21.0f, 3.7f, static_cast<unsigned char>(i));
    double micros = (Now() - start) * 1e6 / n;
    DiscardPanel(DeviceList[slot].previewPanel);
    WycofajGrafikeEkrGl();
    return micros;
}

void Report(const char* channel, const Counts& c, const Drain& d, double raw) {
    std::printf("%-4s  %3zu bytes out, %3zu back   records %8.0f/s   raw ping-pong %8.0f/s   "
                "ratio %.2f   left in queue %d\n",
                channel, c.out, c.back, d.rate, raw, raw > 0 ? d.rate / raw : 0, d.left);
}

bool RunChannel(bool tcp, int n, const std::string& dir) {
    Sim sim;
    std::string fifo = std::to_string(n + 1);
    if (!StartSim(dir + (tcp ? "/com-tcp" : "/com-pty"), &sim, fifo.c_str())) return false;
    Counts c;
    bool probed = tcp ? ProbeRelay(sim.port, &c) : ProbePty(sim.pty, &c);
    TypLacza = tcp ? ORLIX_LINK_TCP : ORLIX_LINK_SERIAL;
    setenv("ORLIX_COM1", sim.pty.c_str(), 1);
    NrZlaczaRS = 1;
    std::snprintf(NazwaServeraOrlixTCP, sizeof NazwaServeraOrlixTCP, "127.0.0.1");
    NrPortuTCP = sim.port;
    Drain d;
    if (probed && Orlix_IniZlacze(0) == 0) {
        d = DrainOneTick(n);
        Orlix_ZamZlacze();
    }
    StopSim(sim);
    double raw = tcp ? TcpPingPong(c, n) : PtyPingPong(c, n);
    Report(tcp ? "tcp" : "pty", c, d, raw);
    return d.left == 0;
}

} // namespace

int main(int argc, char** argv) {
    int n = argc > 1 ? std::atoi(argv[1]) : 10000;
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string dir = std::filesystem::temp_directory_path() / "bench-polling-XXXXXX";
    if (!mkdtemp(dir.data())) return 1;
    setenv("ORLIX_PREFIX", dir.c_str(), 1);
    if (InitCVIRTE(argc, argv) == 0) return 1;
    std::snprintf(ProgramName, sizeof ProgramName, "%s", argv[0]);
    Fun_RegisterPanels();
    if (Vexa_ZbierzInfoOSystemie(KTR218_PROGRAM_NAME) != 0) return 1;
    Orlix_OdczytajZbiorKonfig(); // the defaults: no file in the fresh prefix

    std::printf("draining %d records in one tick, 5 modules with preview screens\n", n);
    bool ok = RunChannel(false, n, dir) & RunChannel(true, n, dir);
    std::printf("screen update  %.1f us per record\n", ScreenUpdateMicros(n));
    std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}
