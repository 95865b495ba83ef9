// Sampling runs in the program against orlix-sim: a run planned in the "Runs" window switches
// the module's pump on and, at its end, off again by itself; its CSV and PDF reports say when
// and how much; a restart in the middle of a run takes it up again; the preview screen shows
// the run; the New run dialog refuses what cannot be run, with a reason.
#include "sim_app_fixture.h"

#include "app/runs.h"
#include "platform/utility.h"
#include "pumps/run_report.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <cstdlib>

namespace {

using apptest::ReadAll;
using apptest::SimAppTest;

// The popup handlers are plain functions without captures, so the export path reaches
// AnswerWithExportPath through this variable, set just before the export click.
std::string g_exportPath;

// Records the popups and answers a file question with g_exportPath.
int AnswerWithExportPath(const PopupRequest& r, char* answer, int size) {
    // Every popup but the file question goes to RecordPopup and lands in Popups(); the file
    // question is answered unrecorded, so after an export the only recorded popup is the export's
    // own message.
    if (r.kind != POPUP_FILE) return RecordPopup(r, answer, size);
    // snprintf cuts the path to size - 1 characters and always ends it, so a long path cannot
    // overrun the answer buffer; 1 is the value AnswerOk also returns to confirm.
    std::snprintf(answer, static_cast<size_t>(size), "%s", g_exportPath.c_str());
    return 1;
}

// Answers the stop question with OK.
int AnswerOk(const PopupRequest& r, char* answer, int size) {
    RecordPopup(r, answer, size);
    // Only a generic question gets 1; any other kind gets 0, like the default handler that cancels
    // the first stop click in the resume test.
    return r.kind == POPUP_GENERIC ? 1 : 0;
}

// Set before each Note click; AnswerWithNote copies it into the prompt's answer.
const char* g_note = "";

// Answers a prompt with g_note.
int AnswerWithNote(const PopupRequest& r, char* answer, int size) {
    // The prompt is recorded too, so two note clicks leave two prompts in Popups() besides any
    // refusal.
    RecordPopup(r, answer, size);
    if (r.kind != POPUP_PROMPT) return 0;
    std::snprintf(answer, static_cast<size_t>(size), "%s", g_note);
    return 0;
}

// The value of a "field","value" line of the report's summary.
std::string CsvField(const std::string& csv, const std::string& field) {
    // The key includes both quotes and the comma, so "ended" cannot match inside "started"; the
    // first match in the file wins.
    std::string key = "\"" + field + "\",";
    size_t at = csv.find(key);
    if (at == std::string::npos) return "?";
    // When the field is on the last line, find gives npos and substr takes everything up to the
    // end.
    size_t from = at + key.size(), to = csv.find('\n', from);
    std::string v = csv.substr(from, to - from);
    // One surrounding pair of quotes is stripped: the line "state","ended" gives ended.
    if (v.size() >= 2 && v.front() == '"') v = v.substr(1, v.size() - 2);
    return v;
}

class RunsTest : public SimAppTest {
  protected:
    void OpenRunsWindow() {
        CbkFun_Runs(MainPanel, MAIN_RUNS, EVENT_COMMIT, nullptr, 0, 0);
        // A failed ASSERT returns only from this helper, not from the test that called it.
        ASSERT_GT(Fun_RunsPanel(), 0) << GetPanelLoadError();
    }
    // Fills the New run dialog for the first module and presses OK.
    void NewRun(double setPoint, int endRule, double minutes) {
        // The New button opens the dialog whose handle Fun_NewRunPanel then gives; the calls below
        // fill it as a user would.
        ClbkFun_Runs_New(Fun_RunsPanel(), RUNS_NEW, EVENT_COMMIT, nullptr, 0, 0);
        const int panel = Fun_NewRunPanel();
        ASSERT_GT(panel, 0) << GetPanelLoadError();
        SetCtrlVal(panel, NEW_MODULE, 0);
        SetCtrlVal(panel, NEW_SETPOINT, setPoint);
        SetCtrlVal(panel, NEW_STARTMODE, 0);
        // End rule 0 ends on duration, 1 on volume and 2 by hand, as the input-check cases use
        // them; the duration is in minutes.
        SetCtrlVal(panel, NEW_ENDRULE, endRule);
        SetCtrlVal(panel, NEW_DURATION, minutes);
        ClbkFun_NewRun_Ok(panel, NEW_OK, EVENT_COMMIT, nullptr, 0, 0);
        // The streamed front() is evaluated only when the assertion fails, that is when Popups()
        // is not empty.
        ASSERT_TRUE(apptest::Popups().empty()) << apptest::Popups().front().text;
    }
    std::string Cell(int row, int column) {
        char text[256] = "";
        // The buffer starts empty, so a cell that is never written reads as "".
        GetTableCellVal(Fun_RunsPanel(), RUNS_TABLE, row, column, text, sizeof text);
        return text;
    }
    // The pump commands the simulator took, '1' on and '0' off, in order.
    std::string PumpCommands() {
        std::string out;
        for (const apptest::LoggedCommand& c : Logged(0x83))
            if (!c.reply.empty() && !c.fields.empty()) out += c.fields.back();
        return out;
    }
    void Restart() {
        // Preview panels are discarded while DeviceList still holds their handles; InicjujZmienne
        // below resets the list.
        for (DeviceSlot& s : DeviceList)
            if (s.used && s.previewPanel > 0) DiscardPanel(s.previewPanel);
        WycofajGrafikeEkrGl();
        Orlix_ZamZlacze();
        InicjujZmienne();
        // The simulator keeps running; only the program's side is torn down and reopened on the
        // same pseudo-terminal path, which is what a restart mid-run needs.
        OpenLink(false, sim->ptyPath());
    }
};

TEST_F(RunsTest, ARunFromTheRunsWindowSwitchesThePumpOnAndOffByItselfAndReportsItsTimesAndVolume) {
    Start({"--modules", "1", "--report-interval", "0.2"});
    ASSERT_TRUE(TickUntil([&] { return ItemCount() == 1; }, 5.0));
    OpenRunsWindow();
    // 0.05 minutes is 3 s, short enough for the end rule to fire within the 20 s wait below.
    NewRun(2.5, 0, 0.05); // 3 s
    ASSERT_TRUE(TickUntil([&] { return PumpCommands().find('1') != std::string::npos; }, 10.0));
    const int preview = DeviceList[0].previewPanel;
    EXPECT_NE(Text(preview, PREV_RUNLINE).find("running"), std::string::npos)
        << Text(preview, PREV_RUNLINE);

    ASSERT_TRUE(TickUntil([&] { return Cell(0, RUNCOL_STATE) == "ended"; }, 20.0))
        << Cell(0, RUNCOL_STATE);
    EXPECT_EQ(PumpCommands().back(), '0') << PumpCommands();
    EXPECT_FALSE(Logged(0x86).empty()); // the set-point went first
    int shown = -1;
    // Starts at -1 so that a failed attribute read cannot pass for hidden.
    GetCtrlAttribute(preview, PREV_RUNGROUP, ATTR_VISIBLE, &shown);
    EXPECT_EQ(shown, 0);

    g_exportPath = dir.file("report.pdf");
    SetPopupHandler(AnswerWithExportPath);
    SetActiveTableRow(Fun_RunsPanel(), RUNS_TABLE, 0);
    ClbkFun_Runs_Export(Fun_RunsPanel(), RUNS_EXPORT, EVENT_COMMIT, nullptr, 0, 0);
    // Only one popup is recorded, because the file question went unrecorded through
    // AnswerWithExportPath.
    ASSERT_EQ(apptest::Popups().size(), 1u);
    EXPECT_EQ(apptest::Popups()[0].title, "Export") << apptest::Popups()[0].text;

    SamplingRun run;
    ASSERT_EQ(Fun_RunService()->store()->loadRun(Fun_RunOfRow(0), &run), 0);
    // The CSV is read from report.csv beside the chosen report.pdf.
    const std::string csv = ReadAll(dir.file("report.csv"));
    EXPECT_EQ(CsvField(csv, "state"), "ended");
    EXPECT_EQ(CsvField(csv, "end_note"), RUN_END_DURATION);
    EXPECT_EQ(CsvField(csv, "started"), RunReport_Time(run.started));
    EXPECT_EQ(CsvField(csv, "ended"), RunReport_Time(run.ended));
    const double seconds = std::atof(CsvField(csv, "run_time_s").c_str());
    EXPECT_GE(seconds, 3.0);
    EXPECT_LT(seconds, 6.0);
    // The stored start and end times must agree with the run time the report gives, within 1.5 s.
    EXPECT_NEAR(run.ended - run.started, seconds, 1.5);
    // The simulated pump holds its set-point within a few per cent.
    const double litres = std::atof(CsvField(csv, "volume_integrated_l").c_str());
    // For 4 s at set-point 2.5 the expected volume is 2.5 × 4 / 1000 = 0.01 l, allowed to stray by
    // 30 %, that is 0.003 l.
    EXPECT_NEAR(litres, 2.5 * seconds / 1000, 0.3 * 2.5 * seconds / 1000) << csv;

    // Without pdftotext the PDF part is skipped; expectations that already failed above still
    // count.
    if (std::system("pdftotext -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "no pdftotext";
    const std::string text = dir.file("report.txt");
    // The paths are single-quoted so that the shell takes each as one word.
    ASSERT_EQ(std::system(("pdftotext '" + dir.file("report.pdf") + "' '" + text + "'").c_str()),
              0);
    const std::string pdf = ReadAll(text);
    for (const std::string& s :
         {"Sampling run " + std::to_string(run.id), std::string("ended: ") + RUN_END_DURATION,
          RunReport_Time(run.started), RunReport_Time(run.ended),
          RunReport_Duration(run.runSeconds)})
        EXPECT_NE(pdf.find(s), std::string::npos) << s << "\n" << pdf;
}

TEST_F(RunsTest, ARunUnderWayIsResumedAfterARestartAndStoppedByHandAfterConfirmation) {
    Start({"--modules", "1", "--report-interval", "0.2"});
    ASSERT_TRUE(TickUntil([&] { return ItemCount() == 1; }, 5.0));
    OpenRunsWindow();
    // A run by hand with duration 0 is accepted, as the "by hand" input case also shows.
    NewRun(2.0, 2, 0); // by hand
    ASSERT_TRUE(TickUntil([&] { return Cell(0, RUNCOL_STATE) == "running"; }, 10.0));
    const long long id = Fun_RunOfRow(0);

    Restart();
    ASSERT_TRUE(TickUntil([&] { return ItemCount() == 1; }, 5.0));
    // After the restart the Runs window is read again so that its rows come from the store.
    Fun_RefreshRunsWindow();
    EXPECT_EQ(Fun_RunOfRow(0), id);
    // rfind at position 0 checks only that the state begins with "running", whatever follows it.
    EXPECT_EQ(Cell(0, RUNCOL_STATE).rfind("running", 0), 0u) << Cell(0, RUNCOL_STATE);
    ASSERT_NE(Fun_RunService()->engine().find(id), nullptr);

    SetActiveTableRow(Fun_RunsPanel(), RUNS_TABLE, 0);
    ClbkFun_Runs_Stop(Fun_RunsPanel(), RUNS_STOP, EVENT_COMMIT, nullptr, 0, 0); // Esc: Cancel
    ASSERT_EQ(apptest::Popups().size(), 1u);
    EXPECT_EQ(apptest::Popups()[0].text,
              "Stop the run of " + Fun_SlotModuleName(0) + "? The pump will be switched off.");
    // The cancelled stop left the run as the module's current one.
    EXPECT_TRUE(Fun_RunService()->engine().current(Fun_SlotIdentity(0)));
    SetPopupHandler(AnswerOk);
    ClbkFun_Runs_Stop(Fun_RunsPanel(), RUNS_STOP, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_TRUE(TickUntil([&] { return Cell(0, RUNCOL_STATE) == "ended"; }, 10.0));
    EXPECT_EQ(PumpCommands().back(), '0');
}

TEST_F(RunsTest, CalibrationReadingsShowTheirDifferenceAndVerdictAndNotesAreKeptAsTyped) {
    Start({"--modules", "1", "--report-interval", "0.2"});
    ASSERT_TRUE(TickUntil([&] { return ItemCount() == 1; }, 5.0));
    OpenRunsWindow();
    NewRun(2.0, 2, 0);
    SetActiveTableRow(Fun_RunsPanel(), RUNS_TABLE, 0);
    ClbkFun_Runs_Calibrate(Fun_RunsPanel(), RUNS_CALIBRATE, EVENT_COMMIT, nullptr, 0, 0);
    const int cal = Fun_CalibratePanel();
    ASSERT_GT(cal, 0) << GetPanelLoadError();
    struct Reading {
        int phase;
        double flow;
        const char* shown;
    };
    // Each OK keeps one reading: a phase-0 reading alone is incomplete, 2.2 against 2.0 is (2.2 -
    // 2.0) / 2.0 = +10 % and flagged, 2.05 is +2.5 % and within 5 %.
    for (const Reading& r : {Reading{0, 2.0, "incomplete"}, Reading{1, 2.2, "+10.00 %: flagged"},
                             Reading{1, 2.05, "+2.50 %: within 5 %"}}) {
        SetCtrlVal(cal, CAL_PHASE, r.phase);
        SetCtrlVal(cal, CAL_FLOW, r.flow);
        SetCtrlVal(cal, CAL_METER, "Defender 510 SN 1234");
        ClbkFun_Calibrate_Ok(cal, CAL_OK, EVENT_COMMIT, nullptr, 0, 0);
        EXPECT_NE(Text(cal, CAL_RESULT).find(r.shown), std::string::npos) << Text(cal, CAL_RESULT);
    }
    // The table shows the verdict of the latest reading.
    EXPECT_EQ(Cell(0, RUNCOL_CALIBRATION), "within 5 % (+2.50 %)");
    // A note is kept as it was typed; one with a control character is refused, with the reason.
    SetPopupHandler(AnswerWithNote);
    // Quotes, commas, semicolons, an SQL-like fragment and non-ASCII letters must all come back
    // byte for byte.
    const std::string note = "Filter \"B\", 2nd; DROP TABLE runs; -- Łódź";
    // The second note holds a control character; it is refused, so the last stored event stays the
    // first note.
    for (const char* text : {note.c_str(), "two\x01lines"}) {
        g_note = text;
        ClbkFun_Runs_Note(Fun_RunsPanel(), RUNS_NOTE, EVENT_COMMIT, nullptr, 0, 0);
    }
    std::vector<RunEvent> events;
    ASSERT_EQ(Fun_RunService()->store()->loadEvents(Fun_RunOfRow(0), &events), 0);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, RunEventKind::Note);
    EXPECT_EQ(events.back().text, note);
    ASSERT_EQ(apptest::Popups().size(), 3u); // two prompts and the refusal
    EXPECT_NE(apptest::Popups()[2].text.find("one line of 1 to 1000 characters"),
              std::string::npos);
    // The default handler is restored and the list emptied so that the keyboard checks count from
    // zero.
    SetPopupHandler(RecordPopup);
    apptest::Popups().clear();

    // Enter keeps the reading, as the OK button does (this one is refused); Esc closes.
    QWidget* w = PanelWidget(cal);
    // Key clicks go to the active window, so the calibration panel is activated and awaited first.
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    // A flow of 0 is refused, so Enter must bring the error popup just as OK would.
    SetCtrlVal(cal, CAL_FLOW, 0.0);
    QTest::keyClick(w, Qt::Key_Return);
    ASSERT_EQ(apptest::Popups().size(), 1u);
    EXPECT_EQ(apptest::Popups()[0].title, KTR218_APP_ERROR_TITLE);
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
}

// What the New run dialog refuses, and why; the rest becomes a plan.
TEST_F(RunsTest, NewRunInputChecks) {
    Start({"--modules", "1", "--report-interval", "0.2"});
    ASSERT_TRUE(TickUntil([&] { return ItemCount() == 1; }, 5.0));
    // One wall-clock value serves both the start texts and the check, so "in an hour" and "two
    // hours ago" stay on their sides of now.
    const double now = WallClock();
    auto local = [](double wall) {
        LocalTimeParts t{};
        GetLocalTimeParts(wall, &t);
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour,
                      t.minute);
        return std::string(text);
    };
    struct Case {
        const char* name;
        void (*change)(NewRunInput&);
        std::string refusal; // "" accepted
    };
    // The case changers are captureless function pointers, so the texts they set live in static
    // storage instead of captures.
    static std::string inAnHour, twoHoursAgo;
    inAnHour = local(now + 3600);
    twoHoursAgo = local(now - 7200);
    // Each case changes a base input of module 0, set-point 2.0 and 1 minute; 32 × 1440 minutes is
    // 32 days, and 2031 has no 29 February.
    const Case cases[] = {
        {"duration run", [](NewRunInput&) {}, ""},
        {"by hand", [](NewRunInput& in) { in.endRule = 2, in.durationMinutes = 0; }, ""},
        {"volume run", [](NewRunInput& in) { in.endRule = 1, in.targetLitres = 0.5; }, ""},
        {"later start", [](NewRunInput& in) { in.startLater = 1, in.startText = inAnHour; }, ""},
        {"no module", [](NewRunInput& in) { in.slot = -1; }, "Choose the module"},
        {"set-point 0", [](NewRunInput& in) { in.setPoint = 0; }, "above 0 and at most 1000"},
        {"set-point too high", [](NewRunInput& in) { in.setPoint = 1000.5; }, "at most 1000"},
        {"set-point not a number", [](NewRunInput& in) { in.setPoint = NAN; }, "set-point"},
        {"duration 0", [](NewRunInput& in) { in.durationMinutes = 0; }, "at least 1 s"},
        {"duration beyond a month", [](NewRunInput& in) { in.durationMinutes = 32 * 1440; },
         "31 days"},
        {"volume 0", [](NewRunInput& in) { in.endRule = 1, in.targetLitres = 0; }, "above 0 l"},
        {"start in the past",
         [](NewRunInput& in) { in.startLater = 1, in.startText = twoHoursAgo; }, "in the past"},
        {"start not a time", [](NewRunInput& in) { in.startLater = 1, in.startText = "tomorrow"; },
         "YYYY-MM-DD HH:MM"},
        {"start on no date",
         [](NewRunInput& in) { in.startLater = 1, in.startText = "2031-02-29 10:00"; },
         "no valid date"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewRunInput in;
        in.slot = 0;
        in.setPoint = 2.0;
        in.durationMinutes = 1;
        // Each case starts from a fresh input, so no change leaks into the next case.
        c.change(in);
        RunPlan plan;
        std::string message;
        int r = Fun_CheckNewRun(in, now, &plan, &message);
        if (c.refusal.empty()) {
            EXPECT_EQ(r, 0) << message;
            // An accepted plan names the module by the identity of the chosen slot.
            EXPECT_EQ(plan.module, Fun_SlotIdentity(0));
        } else {
            EXPECT_EQ(r, -1);
            EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
        }
    }
}

} // namespace
