#pragma once
// The application running against orlix-sim over a real pseudo-terminal, with its real
// main screen and preview screens offscreen.
#include "app/panel_ids.h"
#include "app_fixture.h"
#include "orlix/link/config.h"
#include "orlix/link/transport.h"
#include "platform/qt_access.h"
#include "support/sim_link.h"
#include "support/sim_process.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace apptest {

struct LoggedCommand {
    int code;
    std::string fields;
    std::string reply; // "" when no reply was sent
    std::string fault;
};

class SimAppTest : public AppTest {
  protected:
    // Starts the simulator with these options, opens the link on its pseudo-terminal and
    // shows the main screen, as the program does at start-up.
    void Start(std::vector<std::string> options) {
        ++runs;
        const std::string n = std::to_string(runs);
        options.insert(options.end(),
                       {"--pty", dir.file("com" + n), "--log", dir.file("sim" + n + ".log")});
        sim = std::make_unique<SimProcess>(options);
        ASSERT_TRUE(sim->ok()) << sim->error();
        OpenLink(false, sim->ptyPath());
    }
    // As Start, on the simulator's relay at a free port.
    void StartRelay(std::vector<std::string> options) {
        options.insert(options.end(), {"--tcp", "0", "--log", dir.file("relay.log")});
        sim = std::make_unique<SimProcess>(options);
        ASSERT_TRUE(sim->ok()) << sim->error();
        OpenLink(true, std::to_string(sim->tcpPort()));
    }
    // Opens the link as the program does at start-up, on COM1 at the pseudo-terminal path
    // or on the relay at 127.0.0.1:port, and shows the main screen.
    void OpenLink(bool relay, const std::string& where) {
        std::strcpy(ProgramName, "KTR218user");
        ASSERT_EQ(Vexa_ZbierzInfoOSystemie("KTR218user"), 0);
        InicjujZmienne();
        SimLinkOptions options;
        options.timeout = 0.1;
        options.com = 1;
        ASSERT_EQ(OpenSimLink(relay ? Wire::Tcp : Wire::Pty, where, options), "");
        ASSERT_EQ(WyswietlGrafikeEkrGl(PanelFilePath), 0);
        linkOpen = true;
    }
    void TearDown() override {
        for (DeviceSlot& s : DeviceList)
            if (s.used && s.previewPanel > 0) DiscardPanel(s.previewPanel);
        if (MainPanel > 0) WycofajGrafikeEkrGl();
        if (linkOpen) Orlix_ZamZlacze();
        linkOpen = false;
        InicjujZmienne();
        sim.reset();
        AppTest::TearDown();
    }
    void Tick() { CbkFun_MainTimer(MainPanel, MAIN_TIMER, EVENT_TIMER_TICK, nullptr, 0, 0); }
    // Polls until cond() holds or the bound passes, one tick a round.
    template <typename Cond> bool TickUntil(Cond cond, double seconds) {
        double deadline = monotonicSeconds() + seconds;
        while (!cond()) {
            if (monotonicSeconds() > deadline) return false;
            Tick();
            ProcessSystemEvents();
        }
        return true;
    }
    std::string Text(int panel, int control) {
        char text[256] = "";
        GetCtrlVal(panel, control, text, sizeof text);
        return text;
    }

    std::vector<LoggedCommand> Log() const {
        std::vector<LoggedCommand> out;
        for (const std::string& line : sim->logLines()) {
            auto j = nlohmann::json::parse(line, nullptr, false);
            if (j.is_discarded()) continue;
            out.push_back({j.value("code", -1), j.value("fields", std::string()),
                           j["reply"].is_string() ? j["reply"].get<std::string>() : "",
                           j["fault"].is_string() ? j["fault"].get<std::string>() : ""});
        }
        return out;
    }
    std::vector<LoggedCommand> Logged(int code) const {
        std::vector<LoggedCommand> out;
        for (const LoggedCommand& c : Log())
            if (c.code == code) out.push_back(c);
        return out;
    }
    // The records the coordinator handed out, in order (188 characters each).
    std::vector<std::string> RecordsSent() const {
        std::vector<std::string> out;
        for (const LoggedCommand& c : Logged(0x82))
            if (c.fault.empty() && c.reply.size() >= 8 + 188 && c.reply.compare(6, 2, "00") == 0)
                out.push_back(c.reply.substr(8, 188));
        return out;
    }
    std::string ItemLabel(int index) {
        char label[300] = "";
        GetLabelFromIndex(MainPanel, MAIN_DEVICELIST, index, label, sizeof label);
        return label;
    }
    int ItemCount() {
        int n = -1;
        GetNumListItems(MainPanel, MAIN_DEVICELIST, &n);
        return n;
    }
    double Value(int slot, int control) {
        double v = -1;
        GetCtrlVal(DeviceList[slot].previewPanel, control, &v);
        return v;
    }
    int Dimmed(int slot, int control) {
        int d = -1;
        GetCtrlAttribute(DeviceList[slot].previewPanel, control, ATTR_DIMMED, &d);
        return d;
    }
    int Visible(int panel) {
        int v = -1;
        GetPanelAttribute(panel, ATTR_VISIBLE, &v);
        return v;
    }

    TempDir dir;
    std::unique_ptr<SimProcess> sim;
    bool linkOpen = false;
    int runs = 0;
};

} // namespace apptest
