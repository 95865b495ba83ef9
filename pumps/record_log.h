#pragma once
// The record log: every record received, every change of a module's state and what the
// operator or the front end did, one line each, in a CSV file per day
// ("records-2026-12-16.csv", by the local date) in a folder of the caller's (the program's
// data folder). A spreadsheet opens it as it is: text fields quoted with their quotes doubled,
// the time unquoted (ISO 8601 local time with its offset) so that it reads as a date. Two
// dialects: "excel" (comma separated, '.' decimal point, the default) and "excel-eu" (';'
// separated, ',' decimal point, for spreadsheets of a locale with a decimal comma):
//
// clang-format off
//   time,entry,serial,name,network_address,flow_ml_s,setpoint_ml_s,level_percent,pump,aux1,aux2,volume_l,state,level_raw,detail
//   2026-12-16T14:00:02+01:00,"program start",,,,,,,,,,,,,"KTR218user 1.01"
//   2026-12-16T14:03:55+01:00,"record","=""AB12CD34""","Hall A",4660,12.5,12.5,87,"on",21.3,3.71,0.125,"ok",87,
//   2026-12-16T14:05:01+01:00,"alarm","=""AB12CD34""","Hall A",4660,,,,,,,0.210,"alarm",,
//   2026-12-16T14:06:10+01:00,"command","=""AB12CD34""","Hall A",4660,,,,,,,0.230,"alarm",,"power off: OK"
// clang-format on
//
// entry: "record"; a change of state: "stale", "reporting", "alarm", "alarm cleared"; or what
// happened around the modules: "program start", "monitor start", "reset" (the sampled volume
// set back to 0), "command" (sent to a module, with its result), "link lost", "link back".
// Lines other than records leave the values of a record empty; lines of no module leave the
// module's fields empty too. state: "ok", "alarm", "stale" or "stale alarm" after the line.
// level_percent: the level as the preview screen shows it (the module's percent, at most
// 100); level_raw: the byte the module sent (0-255). detail: what the line's entry needs said.
//
// Spreadsheet-safe text: the serial is written as the formula ="AB12CD34" (a spreadsheet keeps
// 00012345 and 1234E567 as text; a CSV reader gets ="AB12CD34" back); a text field that a
// spreadsheet would take for a formula (starting with = + - @) gets an apostrophe before it.
//
// The lines of a polling tick wait in memory and leave together in one write on a file opened
// for appending at sync() (once per tick; sooner when RECORD_LOG_BATCH_MAX bytes wait), which
// then puts them on the disk: a crash or a power cut loses at most the lines of the last tick,
// never an earlier line; a write cut short is cut off at its last whole line when the file is
// opened again.
//
// A file is never written without its header: when the header cannot be written (a full
// disk), the file is closed and opened again later. The log tells when its lines are lost
// (health(): since when, and the file) and when writing works again; it keeps trying, a file
// that cannot be opened once per sync(). Lines refused by the disk are lost whole, those of
// their write together.
#include "pumps/model.h"

#include <string>

enum { RECORD_LOG_LINE_MAX = 2048, RECORD_LOG_BATCH_MAX = 64 * 1024 };

enum class RecordLogDialect { Excel, ExcelEu };
// "excel" or "excel-eu".
const char* RecordLog_DialectName(RecordLogDialect dialect);
// 0, or -1 (out unchanged) for a name that is neither.
int RecordLog_DialectFromName(const char* name, RecordLogDialect* out);

// The entries of lines that are neither records nor changes of a module's state.
enum class RecordLogNote { ProgramStart, MonitorStart, Reset, Command, LinkLost, LinkBack };
const char* RecordLog_NoteName(RecordLogNote note);

// The header line, with its line end.
const char* RecordLog_Header(RecordLogDialect dialect = RecordLogDialect::Excel);
// "2026-12-16T14:03:55+01:00" for a WallClock() time; "" when it has no local time.
void RecordLog_TimeText(double wallSeconds, char text[32]);
// "records-2026-12-16.csv"; "" when the time has no local date.
void RecordLog_FileName(double wallSeconds, char name[32]);
// One line with its line end into line (RECORD_LOG_LINE_MAX bytes); its length. A name too
// long for the line is shortened.
int RecordLog_FormatRecord(const PumpModule& m, const char* serial, const char* name,
                           const char* time, char* line,
                           RecordLogDialect dialect = RecordLogDialect::Excel);
int RecordLog_FormatEvent(PumpEventKind kind, const PumpModule& m, const char* serial,
                          const char* name, const char* time, char* line,
                          RecordLogDialect dialect = RecordLogDialect::Excel);
// m null: a line of no module (serial and name are then ignored).
int RecordLog_FormatNote(RecordLogNote note, const PumpModule* m, const char* serial,
                         const char* name, const char* detail, const char* time, char* line,
                         RecordLogDialect dialect = RecordLogDialect::Excel);

// Whether the lines reach their file.
struct RecordLogHealth {
    bool failing = false;
    double since = 0; // WallClock() time of the first lost line, or of the first line
                      // written again after a failure (0 when neither happened)
    std::string path; // the host path of the file concerned
};

enum class RecordLogNews { None, Failed, Resumed };

// "Record log: cannot write <path> since HH:MM:SS", or "Record log: writing <path> again
// since HH:MM:SS"; "" when nothing failed yet.
std::string RecordLog_HealthText(const RecordLogHealth& health);

class RecordLog {
  public:
    RecordLog() = default;
    ~RecordLog() { close(); }
    RecordLog(const RecordLog&) = delete;
    RecordLog& operator=(const RecordLog&) = delete;

    // The folder of the files (a Windows or host path); closes the open file.
    void setDirectory(const std::string& directory);
    const std::string& directory() const { return directory_; }
    // The dialect of new files; a file begun in the other one goes on in its own.
    void setDialect(RecordLogDialect dialect) { dialect_ = dialect; }
    RecordLogDialect dialect() const { return dialect_; }
    // 0, or -1 when the day's file cannot be opened or written (the line, or the lines that
    // waited with it, are lost).
    int record(const PumpModule& m, const char* serial, const char* name, double wallSeconds);
    int event(PumpEventKind kind, const PumpModule& m, const char* serial, const char* name,
              double wallSeconds);
    int note(RecordLogNote note, const PumpModule* m, const char* serial, const char* name,
             const char* detail, double wallSeconds);
    // Writes the waiting lines and puts them on the disk. 0, or -1 when lines were lost.
    int sync();
    void close();
    // The file written last ("" before the first line).
    const std::string& path() const { return path_; }
    const RecordLogHealth& health() const { return health_; }
    // Whether the lines began to fail or came through again since the last call.
    RecordLogNews takeNews();

  private:
    const char* timeText(double wallSeconds);
    int write(const char* line, int length, double wallSeconds);
    int flush();
    int prepare(double wallSeconds);
    int openFor(const char* fileName);
    int tell(int result, double wallSeconds);

    std::string directory_;
    std::string path_;
    char fileName_[32] = "";
    RecordLogDialect dialect_ = RecordLogDialect::Excel;
    RecordLogDialect fileDialect_ = RecordLogDialect::Excel; // of the open file
    int handle_ = -1;
    bool unsynced_ = false;
    long long timeSecond_ = -1; // the second timeText_ was made for
    char timeText_[32] = "";
    char dayFile_[32] = ""; // the file of timeSecond_'s day
    bool openFailed_ = false;
    std::string batch_;    // lines of the open file not yet written
    double batchWall_ = 0; // the time of the first of them
    RecordLogHealth health_;
    RecordLogNews news_ = RecordLogNews::None;
    char line_[RECORD_LOG_LINE_MAX];
};
