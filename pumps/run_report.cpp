/*
 * Turns one stored sampling run into a report and renders that report three ways. RunReport_Load
 * reads the run, its events and its samples from the store, and RunReport_Make adds the
 * calibration summary and the calibrated volume. RunReport_Csv writes four sections (summary,
 * calibrations, events, samples) separated by blank lines. RunReport_Fields gives label and value
 * pairs for display, and RunReport_Pdf reuses those pairs and adds tables and a flow chart. Times
 * and numbers pass through the shared helpers, so an unknown value comes out as an empty cell or
 * "-".
 */
#include "pumps/run_report.h"

#include "pumps/record_log.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// A number with '.' whatever the locale; "" for one that is not finite.
std::string Num(double v, int decimals = -1) {
    if (!std::isfinite(v)) return "";
    char text[64];
    // A negative decimals asks to_chars for the shortest text that reads back to the same value;
    // otherwise the text is fixed, so Num(2.5, 3) gives "2.500".
    auto r = decimals < 0
                 ? std::to_chars(text, text + sizeof text, v)
                 : std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
    // When the text does not fit in 64 characters the result is empty; Num(1e300, 3) is one
    // example.
    return std::string(text, r.ec == std::errc() ? r.ptr : text);
}

// Doubles each quote and turns line breaks into spaces so that every record stays on one line: a"b
// becomes "a""b".
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += (c == '\n' || c == '\r') ? ' ' : c;
    }
    return out + "\"";
}

// Builds the CSV text row by row. first records whether the next field needs a comma before it,
// and end() closes the row. Calling end() on a row that has no fields writes an empty line, which
// is how the sections are separated.
struct Csv {
    std::string text;
    bool first = true;
    Csv& field(const std::string& raw) {
        if (!first) text += ',';
        text += raw;
        first = false;
        return *this;
    }
    Csv& quoted(const std::string& t) { return field(Quoted(t)); }
    Csv& number(double v, int decimals = -1) { return field(Num(v, decimals)); }
    void end() {
        text += '\n';
        first = true;
    }
};

// A negative amount means no volume is known and shows as "-"; 1.5 shows as "1.500 l".
std::string Litres(double l) {
    return l < 0 ? "-" : Num(l, 3) + " l";
}

std::string EndText(const RunPlan& p) {
    switch (p.endRule) {
    case RunEndRule::Duration:
        return "after " + RunReport_Duration(p.durationSeconds);
    case RunEndRule::Volume:
        return "at " + Num(p.targetLitres) + " l";
    case RunEndRule::Manual:
        break;
    }
    return "by hand";
}

// The difference is shown only when the verdict is Within or Flagged. A "+" is added for values
// that are not negative, because Num already writes the minus sign, so 1.5 gives "+1.50 %".
std::string CalibrationText(const RunReport& r) {
    const CalibrationSummary& s = r.calibration;
    std::string text;
    if (r.run.pre.present) text += "pre " + Num(r.run.pre.flow) + " ml/s";
    if (r.run.post.present)
        text += std::string(text.empty() ? "" : ", ") + "post " + Num(r.run.post.flow) + " ml/s";
    if (s.verdict == CalibrationVerdict::Within || s.verdict == CalibrationVerdict::Flagged)
        text += ", difference " + std::string(s.differencePercent >= 0 ? "+" : "") +
                Num(s.differencePercent, 2) + " %";
    // The colon appears only when a reading or a difference comes before the verdict.
    return text + (text.empty() ? "" : ": ") + Calibration_VerdictText(s.verdict);
}

// Writes a two-column field and value table. row writes the quoted key, lets fill write the value
// and then ends the line.
void SummaryCsv(Csv& c, const RunReport& r) {
    const SamplingRun& run = r.run;
    auto row = [&](const char* key, auto fill) {
        c.quoted(key);
        fill();
        c.end();
    };
    auto text = [&](const char* key, const std::string& v) { row(key, [&] { c.quoted(v); }); };
    auto num = [&](const char* key, double v, int d = -1) { row(key, [&] { c.number(v, d); }); };
    auto time = [&](const char* key, double v) { row(key, [&] { c.field(RunReport_Time(v)); }); };
    c.quoted("field").quoted("value").end();
    num("run", static_cast<double>(run.id), 0);
    text("coordinator", run.coordinator);
    text("module", RunReport_Serial(run.plan.module));
    text("module_name", run.plan.moduleName);
    text("state", Runs_StateName(run.state));
    text("end_rule", Runs_EndRuleName(run.plan.endRule));
    num("setpoint_ml_s", run.plan.setPoint);
    num("duration_s", run.plan.durationSeconds);
    num("target_l", run.plan.targetLitres);
    // A run without a planned start time shows its creation time as the planned start.
    time("planned_start", run.plan.startWall > 0 ? run.plan.startWall : run.created);
    time("started", run.started);
    time("planned_end", run.plannedEnd());
    time("ended", run.ended);
    text("end_note", run.endNote);
    num("run_time_s", run.runSeconds, 1);
    num("monitored_s", run.monitoredSeconds, 1);
    num("unmonitored_s", run.unmonitoredSeconds, 1);
    num("volume_integrated_l", run.volumeLitres, 4);
    row("volume_calibrated_l",
        [&] { c.field(r.calibratedLitres < 0 ? "" : Num(r.calibratedLitres, 4)); });
    row("calibration_difference_percent", [&] {
        // The difference is written only when both the pre and the post readings exist, even if
        // the verdict alone is known.
        bool both = r.run.pre.present && r.run.post.present;
        c.field(both ? Num(r.calibration.differencePercent, 3) : "");
    });
    text("calibration_verdict", Calibration_VerdictText(r.calibration.verdict));
    num("alarms", run.alarmCount, 0);
    num("samples", static_cast<double>(run.sampleCount), 0);
}

void CalibrationsCsv(Csv& c, const RunReport& r) {
    c.quoted("calibration")
        .quoted("flow_ml_s")
        .quoted("setpoint_ml_s")
        .quoted("meter")
        .quoted("time")
        .end();
    // Goes through pre and then post, and compares the pointer to choose the label.
    for (const auto* cal : {&r.run.pre, &r.run.post}) {
        if (!cal->present) continue;
        c.quoted(cal == &r.run.pre ? "pre" : "post")
            .number(cal->flow)
            .number(cal->setPoint)
            .quoted(cal->meter)
            .field(RunReport_Time(cal->wall))
            .end();
    }
}

void EventsCsv(Csv& c, const RunReport& r) {
    c.quoted("event")
        .quoted("from")
        .quoted("to")
        .quoted("seconds")
        .quoted("result")
        .quoted("text")
        .end();
    for (const RunEvent& e : r.events) {
        c.quoted(Runs_EventName(e.kind)).field(RunReport_Time(e.from));
        // An event that is still open has empty "to" and "seconds" cells.
        c.field(e.open() ? "" : RunReport_Time(e.to));
        c.field(e.open() ? "" : Num(e.to - e.from, 1)).number(e.result, 0).quoted(e.text).end();
    }
}

void SamplesCsv(Csv& c, const RunReport& r) {
    c.quoted("sample")
        .quoted("time")
        .quoted("flow_ml_s")
        .quoted("setpoint_ml_s")
        .quoted("pump")
        .end();
    for (const RunSample& s : r.samples)
        c.number(static_cast<double>(s.seq), 0)
            .field(RunReport_Time(s.wall))
            .number(s.flow)
            .number(s.setPoint)
            .quoted((s.status & 1) ? "on" : "off")
            .end();
}

} // namespace

std::string RunReport_Time(double wall) {
    // A time that is zero or negative counts as not set and gives an empty cell.
    if (wall <= 0) return "";
    char text[32];
    RecordLog_TimeText(wall, text);
    return text;
}

std::string RunReport_Serial(uint64_t module) {
    char serial[9];
    KTR218_MakeSerialText(module, serial);
    return serial;
}

std::string RunReport_Duration(double seconds) {
    // Non-finite or negative input counts as 0. Seconds are rounded and then split: 3725.4 becomes
    // 3725, which is "1 h 02 min 05 s", and 125 gives "2 min 05 s".
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    long long s = std::llround(seconds);
    char text[64];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld h %02lld min %02lld s", s / 3600, s / 60 % 60,
                      s % 60);
    else if (s >= 60)
        std::snprintf(text, sizeof text, "%lld min %02lld s", s / 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld s", s);
    return text;
}

RunReport RunReport_Make(const SamplingRun& run, std::vector<RunEvent> events,
                         std::vector<RunSample> samples) {
    RunReport r;
    r.run = run;
    r.events = std::move(events);
    r.samples = std::move(samples);
    r.calibration = Calibration_Summarize(run.pre, run.post);
    // The calibrated volume comes from the calibration summary and the run time, not from the
    // integrated volume.
    r.calibratedLitres = Calibration_Volume(r.calibration, run.runSeconds);
    return r;
}

int RunReport_Load(RunStore& store, long long id, RunReport* report) {
    SamplingRun run;
    // A failure from loadRun is passed on unchanged; a failure from loading the events or the
    // samples gives -1. In both cases *report is left as it was.
    int r = store.loadRun(id, &run);
    if (r != 0) return r;
    std::vector<RunEvent> events;
    std::vector<RunSample> samples;
    if (store.loadEvents(id, &events) != 0 || store.loadSamples(id, &samples) != 0) return -1;
    *report = RunReport_Make(run, std::move(events), std::move(samples));
    return 0;
}

std::string RunReport_Csv(const RunReport& report) {
    Csv c;
    SummaryCsv(c, report);
    // The previous row has already ended, so this end() writes only the blank line between
    // sections.
    c.end();
    CalibrationsCsv(c, report);
    c.end();
    EventsCsv(c, report);
    c.end();
    SamplesCsv(c, report);
    return c.text;
}

std::vector<std::pair<std::string, std::string>> RunReport_Fields(const RunReport& r) {
    const SamplingRun& run = r.run;
    std::string module = RunReport_Serial(run.plan.module);
    if (!run.plan.moduleName.empty()) module += " (" + run.plan.moduleName + ")";
    std::string state = Runs_StateName(run.state);
    if (!run.endNote.empty()) state += ": " + run.endNote;
    // Times that are not set show as "-" here, where the CSV leaves them empty.
    auto time = [](double t) { return t > 0 ? RunReport_Time(t) : std::string("-"); };
    return {
        {"Run", std::to_string(run.id)},
        {"Coordinator", run.coordinator},
        {"Module", module},
        {"State", state},
        {"Set-point", Num(run.plan.setPoint) + " ml/s"},
        {"End", EndText(run.plan)},
        {"Planned start", time(run.plan.startWall > 0 ? run.plan.startWall : run.created)},
        {"Started", time(run.started)},
        {"Planned end", time(run.plannedEnd())},
        {"Ended", time(run.ended)},
        {"Run time", RunReport_Duration(run.runSeconds)},
        {"Not monitored", RunReport_Duration(run.unmonitoredSeconds)},
        {"Volume from the module's flow", Litres(run.volumeLitres)},
        {"Volume from the calibrated flow",
         r.calibratedLitres < 0 ? std::string("no calibration") : Litres(r.calibratedLitres)},
        {"Calibration", CalibrationText(r)},
        {"Alarms", std::to_string(run.alarmCount)},
    };
}

PdfDocument RunReport_Pdf(const RunReport& r, double tolerancePercent) {
    PdfDocument d;
    d.title = "Sampling run " + std::to_string(r.run.id);
    d.fields = RunReport_Fields(r);
    PdfTable cal{"Calibration", {"", "Flow (ml/s)", "Set-point (ml/s)", "Meter", "Time"}, {}};
    for (const auto* c : {&r.run.pre, &r.run.post})
        if (c->present)
            cal.rows.push_back({c == &r.run.pre ? "pre" : "post", Num(c->flow), Num(c->setPoint),
                                c->meter, RunReport_Time(c->wall)});
    // The difference row is added only when both readings exist; the verdict row is always added.
    if (r.run.pre.present && r.run.post.present)
        cal.rows.push_back({"difference",
                            (r.calibration.differencePercent >= 0 ? "+" : "") +
                                Num(r.calibration.differencePercent, 2) + " %",
                            "", "", ""});
    cal.rows.push_back({"verdict", Calibration_VerdictText(r.calibration.verdict), "", "", ""});
    d.tables.push_back(cal);
    PdfTable stretches{
        "Alarms and unmonitored stretches", {"Event", "From", "To", "Length", "Text"}, {}};
    // Only events that have a length (stretches) go in this table; instant events appear only in
    // the CSV.
    for (const RunEvent& e : r.events)
        if (Runs_EventIsStretch(e.kind))
            stretches.rows.push_back({Runs_EventName(e.kind), RunReport_Time(e.from),
                                      e.open() ? "-" : RunReport_Time(e.to),
                                      e.open() ? "-" : RunReport_Duration(e.to - e.from), e.text});
    d.tables.push_back(stretches);
    PdfChart& ch = d.chart;
    ch.title = "Flow";
    ch.xLabel = "minutes from the start";
    ch.yLabel = "ml/s";
    // Chart x values are minutes from the start, or from the creation time if the run never
    // started: a sample taken 90 s after the start sits at 1.5.
    double origin = r.run.started > 0 ? r.run.started : r.run.created;
    for (const RunSample& s : r.samples) {
        ch.x.push_back((s.wall - origin) / 60.0);
        // A non-finite flow is drawn as 0 so that the series keeps one point per sample.
        ch.y.push_back(std::isfinite(s.flow) ? s.flow : 0.0);
    }
    ch.setPoint = r.run.plan.setPoint;
    // The band is half-width in ml/s: a set-point of 20 with a 5 % tolerance gives 1.
    ch.band = r.run.plan.setPoint * tolerancePercent / 100.0;
    for (const RunEvent& e : r.events)
        if (Runs_EventIsUnmonitored(e.kind) && !e.open())
            ch.gaps.emplace_back((e.from - origin) / 60.0, (e.to - origin) / 60.0);
    return d;
}
