#include "pumps/record_log.h"

#include "platform/append_file.h"
#include "platform/files.h"
#include "platform/utility.h"
#include "platform/winpath.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const char kHeader[] = "time,entry,serial,name,network_address,flow_ml_s,setpoint_ml_s,"
                       "level_percent,pump,aux1,aux2,volume_l,state,level_raw,detail\n";
const char kHeaderEu[] = "time;entry;serial;name;network_address;flow_ml_s;setpoint_ml_s;"
                         "level_percent;pump;aux1;aux2;volume_l;state;level_raw;detail\n";

// Builds a line in a fixed buffer; what does not fit is left out (the line end always fits).
struct Line {
    char* out;
    RecordLogDialect dialect = RecordLogDialect::Excel;
    int length = 0;
    static constexpr int kRoom = RECORD_LOG_LINE_MAX - 2;

    void put(const char* text, int n) {
        if (n > kRoom - length) n = kRoom - length;
        if (n <= 0) return;
        std::memcpy(out + length, text, static_cast<size_t>(n));
        length += n;
    }
    void put(const char* text) { put(text, static_cast<int>(std::strlen(text))); }
    void comma() { put(dialect == RecordLogDialect::ExcelEu ? ";" : ",", 1); }
    void commas(int n) {
        for (int i = 0; i < n; ++i)
            comma();
    }
    // A text field: quoted, a quote doubled, a line break made a blank. A spreadsheet would
    // take a text starting with = + - @ for a formula: an apostrophe before it keeps it text.
    void quoted(const char* text) {
        const char* p = text ? text : "";
        put("\"", 1);
        if (*p == '=' || *p == '+' || *p == '-' || *p == '@') put("'", 1);
        while (*p && length < kRoom - 1) {
            // The plain characters up to the next quote or line break go in at once.
            const int run =
                std::min(static_cast<int>(std::strcspn(p, "\"\n\r")), kRoom - 1 - length);
            put(p, run);
            p += run;
            if (!*p || length >= kRoom - 1) break;
            if (*p == '"') put("\"", 1);
            const char c = *p == '\n' || *p == '\r' ? ' ' : *p;
            put(&c, 1);
            ++p;
        }
        put("\"", 1);
    }
    // The serial as the formula ="AB12CD34": a spreadsheet keeps 00012345 or 1234E567 as text.
    // The serial text is hexadecimal digits (no quote to double).
    void serial(const char* text) {
        put("\"=\"\"", 4);
        put(text ? text : "");
        put("\"\"\"", 3);
    }
    // A number as printf's "%.<precision>g" or "%.<precision>f" writes it, with the dialect's
    // decimal sign whatever the locale; nothing for one that is not finite. (to_chars: a drain
    // logs thousands a second.)
    void number(double v, std::chars_format format = std::chars_format::general,
                int precision = 6) {
        if (!std::isfinite(v)) return;
        char text[64];
        auto r = std::to_chars(text, text + sizeof text, v, format, precision);
        if (r.ec != std::errc()) return;
        if (dialect == RecordLogDialect::ExcelEu)
            for (char* p = text; p < r.ptr; ++p)
                if (*p == '.') *p = ',';
        put(text, static_cast<int>(r.ptr - text));
    }
    int end() {
        out[length++] = '\n';
        out[length] = '\0';
        return length;
    }
};

const char* StateText(const PumpModule& m) {
    if (m.stale) return m.alarm ? "stale alarm" : "stale";
    return m.alarm ? "alarm" : "ok";
}

void PutStart(Line& l, const char* time, const char* entry, const PumpModule& m, const char* serial,
              const char* name) {
    l.put(time);
    l.comma();
    l.quoted(entry);
    l.comma();
    l.serial(serial);
    l.comma();
    l.quoted(name);
    l.comma();
    l.number(m.last.networkAddress, std::chars_format::fixed, 0);
    l.comma();
}

// volume_l and state; then level_raw (of a record only) and detail are the caller's.
void PutTotals(Line& l, const PumpModule& m) {
    l.number(m.volumeLitres, std::chars_format::fixed, 3);
    l.comma();
    l.quoted(StateText(m));
    l.comma();
}

const char* const kNoteNames[] = {"program start", "monitor start", "reset",
                                  "command",       "link lost",     "link back"};

// A file begun in one dialect goes on in it: its header line tells which.
RecordLogDialect DialectOfFile(const char* path) {
    char first[256] = "";
    int handle = CVI_OpenFile(path, VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_ASCII);
    if (handle < 0) return RecordLogDialect::Excel;
    ReadLine(handle, first, sizeof first - 1);
    CVI_CloseFile(handle);
    return std::strchr(first, ';') ? RecordLogDialect::ExcelEu : RecordLogDialect::Excel;
}

} // namespace

const char* RecordLog_DialectName(RecordLogDialect dialect) {
    return dialect == RecordLogDialect::ExcelEu ? "excel-eu" : "excel";
}

int RecordLog_DialectFromName(const char* name, RecordLogDialect* out) {
    for (RecordLogDialect d : {RecordLogDialect::Excel, RecordLogDialect::ExcelEu}) {
        if (name && std::strcmp(name, RecordLog_DialectName(d)) == 0) {
            *out = d;
            return 0;
        }
    }
    return -1;
}

const char* RecordLog_NoteName(RecordLogNote note) {
    return kNoteNames[static_cast<int>(note)];
}

const char* RecordLog_Header(RecordLogDialect dialect) {
    return dialect == RecordLogDialect::ExcelEu ? kHeaderEu : kHeader;
}

void RecordLog_TimeText(double wallSeconds, char text[32]) {
    LocalTimeParts t;
    text[0] = '\0';
    if (GetLocalTimeParts(wallSeconds, &t) != 0) return;
    int offset = t.utcOffsetMinutes < 0 ? -t.utcOffsetMinutes : t.utcOffsetMinutes;
    std::snprintf(text, 32, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, t.utcOffsetMinutes < 0 ? '-' : '+', offset / 60,
                  offset % 60);
}

void RecordLog_FileName(double wallSeconds, char name[32]) {
    LocalTimeParts t;
    name[0] = '\0';
    if (GetLocalTimeParts(wallSeconds, &t) == 0)
        std::snprintf(name, 32, "records-%04d-%02d-%02d.csv", t.year, t.month, t.day);
}

int RecordLog_FormatRecord(const PumpModule& m, const char* serial, const char* name,
                           const char* time, char* line, RecordLogDialect dialect) {
    Line l{line, dialect};
    PutStart(l, time, "record", m, serial, name);
    const KTR218Record& r = m.last;
    l.number(r.flowRate);
    l.comma();
    l.number(r.setPoint);
    l.comma();
    l.number(r.level > 100 ? 100 : r.level, std::chars_format::fixed, 0);
    l.comma();
    l.quoted(m.pumpOn() ? "on" : "off");
    l.comma();
    l.number(r.aux1);
    l.comma();
    l.number(r.aux2);
    l.comma();
    PutTotals(l, m);
    l.number(r.level, std::chars_format::fixed, 0);
    l.comma(); // no detail
    return l.end();
}

namespace {

// A line that is no record: the values of a record empty; of no module (m null), the module's
// fields empty too.
int FormatOther(Line& l, const char* time, const char* entry, const PumpModule* m,
                const char* serial, const char* name, const char* detail) {
    if (m) {
        PutStart(l, time, entry, *m, serial, name);
    } else {
        l.put(time);
        l.comma();
        l.quoted(entry);
        l.commas(4);
    }
    l.commas(6);
    if (m)
        PutTotals(l, *m);
    else
        l.commas(2);
    l.comma(); // no level_raw
    if (detail && *detail) l.quoted(detail);
    return l.end();
}

} // namespace

int RecordLog_FormatEvent(PumpEventKind kind, const PumpModule& m, const char* serial,
                          const char* name, const char* time, char* line,
                          RecordLogDialect dialect) {
    Line l{line, dialect};
    return FormatOther(l, time, Pumps_EventName(kind), &m, serial, name, nullptr);
}

int RecordLog_FormatNote(RecordLogNote note, const PumpModule* m, const char* serial,
                         const char* name, const char* detail, const char* time, char* line,
                         RecordLogDialect dialect) {
    Line l{line, dialect};
    return FormatOther(l, time, RecordLog_NoteName(note), m, serial, name, detail);
}

std::string RecordLog_HealthText(const RecordLogHealth& health) {
    if (health.since <= 0) return "";
    LocalTimeParts t{};
    GetLocalTimeParts(health.since, &t);
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return std::string("Record log: ") + (health.failing ? "cannot write " : "writing ") +
           health.path + (health.failing ? " since " : " again since ") + clock;
}

void RecordLog::setDirectory(const std::string& directory) {
    close();
    directory_ = directory;
    openFailed_ = false;
    health_ = RecordLogHealth{};
    news_ = RecordLogNews::None;
}

RecordLogNews RecordLog::takeNews() {
    RecordLogNews news = news_;
    news_ = RecordLogNews::None;
    return news;
}

// A change between lines lost and lines written is news; a failure names the file. wallSeconds:
// the time of the first line concerned.
int RecordLog::tell(int result, double wallSeconds) {
    bool failing = result != 0;
    if (failing == health_.failing) return result;
    health_.failing = failing;
    health_.since = wallSeconds;
    char host[1024];
    const std::string& shown = path_.empty() ? directory_ : path_;
    health_.path = MapWindowsPath(shown.c_str(), host, sizeof host) == 0 ? host : shown;
    news_ = failing ? RecordLogNews::Failed : RecordLogNews::Resumed;
    return result;
}

// The time text and the day's file name are made once per second: a drain logs many
// records a second.
const char* RecordLog::timeText(double wallSeconds) {
    long long second = static_cast<long long>(std::floor(wallSeconds));
    if (second != timeSecond_) {
        RecordLog_TimeText(wallSeconds, timeText_);
        RecordLog_FileName(wallSeconds, dayFile_);
        timeSecond_ = second;
    }
    return timeText_;
}

int RecordLog::record(const PumpModule& m, const char* serial, const char* name,
                      double wallSeconds) {
    const char* time = timeText(wallSeconds);
    if (prepare(wallSeconds) != 0) return -1;
    int n = RecordLog_FormatRecord(m, serial, name, time, line_, fileDialect_);
    return write(line_, n, wallSeconds);
}

int RecordLog::event(PumpEventKind kind, const PumpModule& m, const char* serial, const char* name,
                     double wallSeconds) {
    const char* time = timeText(wallSeconds);
    if (prepare(wallSeconds) != 0) return -1;
    int n = RecordLog_FormatEvent(kind, m, serial, name, time, line_, fileDialect_);
    return write(line_, n, wallSeconds);
}

int RecordLog::note(RecordLogNote note, const PumpModule* m, const char* serial, const char* name,
                    const char* detail, double wallSeconds) {
    const char* time = timeText(wallSeconds);
    if (prepare(wallSeconds) != 0) return -1;
    int n = RecordLog_FormatNote(note, m, serial, name, detail, time, line_, fileDialect_);
    return write(line_, n, wallSeconds);
}

// A new day starts a new file; a file that is new (or empty) gets the header first.
// A file that cannot be opened is tried again at the next sync (the next tick), not on
// every record.
int RecordLog::openFor(const char* fileName) {
    close(); // the lines of the day before go to their own file
    if (openFailed_) return -1;
    path_ = directory_.empty() ? std::string(fileName) : directory_ + "\\" + fileName;
    long size = 0;
    handle_ = OpenAppendFile(path_.c_str(), &size);
    openFailed_ = handle_ < 0;
    if (handle_ < 0) return -1;
    std::snprintf(fileName_, sizeof fileName_, "%s", fileName);
    fileDialect_ = size == 0 ? dialect_ : DialectOfFile(path_.c_str());
    const char* header = RecordLog_Header(fileDialect_);
    if (size == 0 && AppendToFile(handle_, header, static_cast<int>(std::strlen(header))) != 0) {
        CloseAppendFile(handle_); // no line goes in before the header
        handle_ = -1;
        fileName_[0] = '\0';
        openFailed_ = true;
        return -1;
    }
    unsynced_ = true;
    return 0;
}

// The day's file open (its dialect known) before a line is made for it; a day's file that was
// (re)opened with its header in place takes lines again.
int RecordLog::prepare(double wallSeconds) {
    if (dayFile_[0] == '\0') return tell(-1, wallSeconds);
    if (handle_ < 0 || std::strcmp(dayFile_, fileName_) != 0) {
        if (openFor(dayFile_) != 0) return tell(-1, wallSeconds);
        tell(0, wallSeconds);
    }
    return 0;
}

// The line joins the tick's batch of the open file.
int RecordLog::write(const char* line, int length, double wallSeconds) {
    int result = 0;
    if (batch_.size() + static_cast<size_t>(length) > RECORD_LOG_BATCH_MAX) result = flush();
    if (batch_.empty()) {
        batch_.reserve(RECORD_LOG_BATCH_MAX);
        batchWall_ = wallSeconds;
    }
    batch_.append(line, static_cast<size_t>(length));
    return result;
}

// The waiting lines in one write: all of them reach the file, or none.
int RecordLog::flush() {
    if (batch_.empty() || handle_ < 0) return 0;
    unsynced_ = true;
    int result = AppendToFile(handle_, batch_.data(), static_cast<int>(batch_.size()));
    batch_.clear();
    return tell(result, batchWall_);
}

// A failed sync may have lost lines already written (a full disk found late): the file is
// closed, and the next line opens it again.
int RecordLog::sync() {
    openFailed_ = false;
    if (handle_ < 0) return 0;
    const double wall = batchWall_;
    int result = flush();
    if (!unsynced_) return result;
    unsynced_ = false;
    if (SyncAppendFile(handle_) == 0) return result;
    CloseAppendFile(handle_);
    handle_ = -1;
    fileName_[0] = '\0';
    return tell(-1, wall);
}

void RecordLog::close() {
    if (handle_ < 0) return;
    flush();
    if (unsynced_) SyncAppendFile(handle_);
    unsynced_ = false;
    CloseAppendFile(handle_);
    handle_ = -1;
    fileName_[0] = '\0';
}
