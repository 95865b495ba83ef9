/*
 * Gathers the daily record-log files of a date range into one xlsx workbook. LogExport_WriteXlsx
 * checks the range, opens a Sheet and hands it each day's file. Sheet::addFile reads that file's
 * header into a FileLayout, passes every line to addLine, and counts files, lines and skipped
 * lines in the result. row_ carries the next row across all files, because with constant_memory
 * the rows go in increasing order. Sheet::close writes the workbook, and a closing error is
 * reported only when no earlier step failed.
 */
#include "pumps/log_export.h"

#include "platform/files.h"
#include "platform/winpath.h"
#include "pumps/record_log.h"

#include <xlsxwriter.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

enum class Cell { Time, Text, Number };

struct Column {
    const char* name;
    Cell cell;
};

// The columns of the sheet: those of the log's header, in its order.
const Column kColumns[] = {
    {"time", Cell::Time},
    {"entry", Cell::Text},
    {"serial", Cell::Text},
    {"name", Cell::Text},
    {"network_address", Cell::Number},
    {"flow_ml_s", Cell::Number},
    {"setpoint_ml_s", Cell::Number},
    {"level_percent", Cell::Number},
    {"pump", Cell::Text},
    {"aux1", Cell::Number},
    {"aux2", Cell::Number},
    {"volume_l", Cell::Number},
    {"state", Cell::Text},
    {"level_raw", Cell::Number},
    {"detail", Cell::Text},
};
constexpr int kColumnCount = sizeof kColumns / sizeof kColumns[0];
// One of these rows is the header, so at most 1048575 record lines fit.
constexpr lxw_row_t kMaxRows = 1048576; // of one sheet, the header's row among them

// One daily file as its header says: the separator, and where each column of the sheet is
// (-1: the file has no such column, an older one).
struct FileLayout {
    char separator = ',';
    int width = 0; // fields of a line
    // at[c] is the field index of kColumns[c] in a line.
    int at[kColumnCount];
};

bool ReadLayout(const std::string& header, FileLayout* layout) {
    // A ';' anywhere in the header selects semicolon separators, and with them numbers may use
    // decimal commas, which ReadNumber turns into points.
    layout->separator = header.find(';') != std::string::npos ? ';' : ',';
    std::vector<std::string> names;
    if (RecordLog_SplitLine(header, layout->separator, &names) != 0) return false;
    layout->width = static_cast<int>(names.size());
    for (int c = 0; c < kColumnCount; ++c) {
        layout->at[c] = -1;
        // When a name appears twice, its later position wins.
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == kColumns[c].name) layout->at[c] = static_cast<int>(i);
    }
    // Only a header whose first field is "time" is accepted; any other makes addFile skip the
    // whole file.
    return layout->at[0] == 0; // the time first: a record log's file
}

// "2026-12-16T14:03:55+01:00": the local time as written (the offset says which zone).
bool ReadTime(const std::string& text, lxw_datetime* out) {
    int y, mo, d, h, mi, s, used = 0;
    // %n counts the characters consumed, and requiring 19 refuses fields written with fewer
    // digits; the text after the seconds (the offset) is not read.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &used) !=
            6 ||
        used != 19)
        return false;
    LogDate date;
    char day[11];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", y, mo, d);
    // LogExport_ParseDate refuses days that do not exist; a second of 60 allows a leap second.
    if (LogExport_ParseDate(day, &date) != 0 || h > 23 || mi > 59 || s > 60) return false;
    *out = lxw_datetime{y, mo, d, h, mi, static_cast<double>(s)};
    return true;
}

bool ReadNumber(std::string text, char separator, double* out) {
    // from_chars reads only '.' as the decimal point, whatever the locale.
    if (separator == ';')
        for (char& c : text)
            if (c == ',') c = '.';
    const char* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, *out);
    // The whole field must be used and the value must be finite, so trailing text, inf and nan are
    // refused.
    return r.ec == std::errc() && r.ptr == end && std::isfinite(*out);
}

class Sheet {
  public:
    bool open(const std::string& path, std::string* error);
    bool addFile(const std::string& path, LogExportResult* result, std::string* error);
    bool close(std::string* error);

  private:
    bool addLine(const std::string& line, const FileLayout& layout);

    lxw_workbook* book_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* timeFormat_ = nullptr;
    lxw_row_t row_ = 0;
    std::vector<std::string> fields_;
    // addFile reads two bytes less than this, so that a line filling the room it reads into can be
    // recognised as cut.
    std::vector<char> buffer_ = std::vector<char>(2 * RECORD_LOG_LINE_MAX + 2);
};

bool Sheet::open(const std::string& path, std::string* error) {
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE; // row by row: a month of records stays small
    book_ = workbook_new_opt(path.c_str(), &options);
    if (!book_) return *error = "cannot make the workbook " + path, false;
    sheet_ = workbook_add_worksheet(book_, "Records");
    timeFormat_ = workbook_add_format(book_);
    format_set_num_format(timeFormat_, "yyyy-mm-dd hh:mm:ss");
    // The time column and the name column are widened; the names go in row 0, so records start at
    // row 1.
    worksheet_set_column(sheet_, 0, 0, 20, nullptr);
    worksheet_set_column(sheet_, 3, 3, 24, nullptr);
    for (int c = 0; c < kColumnCount; ++c)
        worksheet_write_string(sheet_, 0, static_cast<lxw_col_t>(c), kColumns[c].name, nullptr);
    row_ = 1;
    return true;
}

// A day's file begun under an older, shorter header goes on with lines of every column (the
// older columns first, in their order): such a line is read by position.
FileLayout Whole(char separator) {
    FileLayout whole;
    whole.separator = separator;
    whole.width = kColumnCount;
    for (int c = 0; c < kColumnCount; ++c)
        whole.at[c] = c;
    return whole;
}

// A line whose every field reads as its column's type becomes a row; false when damaged.
bool Sheet::addLine(const std::string& line, const FileLayout& header) {
    if (RecordLog_SplitLine(line, header.separator, &fields_) != 0) return false;
    const int n = static_cast<int>(fields_.size());
    const FileLayout whole = Whole(header.separator);
    // A line is taken when it has as many fields as the header, or when it has exactly
    // kColumnCount fields under a header no wider than that, in which case it is read by position.
    // Example: under a 12-field header a 15-field line uses Whole, and a 13-field line is refused.
    if (n != header.width && (n != kColumnCount || header.width > kColumnCount)) return false;
    const FileLayout& layout = n == header.width ? header : whole;
    lxw_datetime time;
    double numbers[kColumnCount] = {};
    // Every field is read before anything is written, so a damaged line leaves no partial row.
    for (int c = 0; c < kColumnCount; ++c) {
        int at = layout.at[c];
        // Empty fields and columns the file lacks stay blank cells.
        if (at < 0 || fields_[static_cast<size_t>(at)].empty()) continue;
        const std::string& f = fields_[static_cast<size_t>(at)];
        if (kColumns[c].cell == Cell::Time && !ReadTime(f, &time)) return false;
        if (kColumns[c].cell == Cell::Number && !ReadNumber(f, layout.separator, &numbers[c]))
            return false;
    }
    // A line without a time is refused even when every other field reads.
    if (layout.at[0] < 0 || fields_[0].empty()) return false;
    for (int c = 0; c < kColumnCount; ++c) {
        int at = layout.at[c];
        if (at < 0 || fields_[static_cast<size_t>(at)].empty()) continue;
        lxw_col_t col = static_cast<lxw_col_t>(c);
        if (kColumns[c].cell == Cell::Time)
            worksheet_write_datetime(sheet_, row_, col, &time, timeFormat_);
        else if (kColumns[c].cell == Cell::Number)
            worksheet_write_number(sheet_, row_, col, numbers[c], nullptr);
        else
            worksheet_write_string(sheet_, row_, col,
                                   RecordLog_FieldText(fields_[static_cast<size_t>(at)]).c_str(),
                                   nullptr);
    }
    ++row_;
    return true;
}

bool Sheet::addFile(const std::string& path, LogExportResult* result, std::string* error) {
    int handle = CVI_OpenFile(path.c_str(), VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_ASCII);
    // A day without a file is neither an error nor counted.
    if (handle < 0) return true; // no log that day
    ++result->files;
    char* buffer = buffer_.data();
    const int room = static_cast<int>(buffer_.size()) - 2;
    FileLayout layout;
    int n = ReadLine(handle, buffer, room);
    // ReadLine gives a negative count at the end of the file, which ends the loop.
    bool known = n >= 0 && ReadLayout(buffer, &layout);
    while (known && (n = ReadLine(handle, buffer, room)) >= 0) {
        // Checked only when another line has been read, so a file that exactly fills the sheet
        // still succeeds; returning false stops the loop over days.
        if (row_ >= kMaxRows) {
            CVI_CloseFile(handle);
            return *error = "more lines than one sheet holds (1048575)", false;
        }
        bool whole = n < room; // a longer line was cut by the reading: damaged
        if (whole && addLine(buffer, layout))
            ++result->lines;
        else if (n > 0)
            ++result->skipped;
    }
    CVI_CloseFile(handle);
    // A file whose first line is not a record-log header counts once as skipped; an empty file
    // does not count.
    if (!known && n >= 0) ++result->skipped; // a file without the log's header
    return true;
}

bool Sheet::close(std::string* error) {
    lxw_error e = workbook_close(book_);
    // Cleared so that nothing uses the workbook after closing, whatever the result.
    book_ = nullptr;
    if (e != LXW_NO_ERROR) return *error = lxw_strerror(e), false;
    return true;
}

// A day count lets ranges be compared and stepped one day at a time.
std::chrono::sys_days Day(LogDate d) {
    using namespace std::chrono;
    return sys_days(year_month_day(year(d.year), month(static_cast<unsigned>(d.month)),
                                   day(static_cast<unsigned>(d.day))));
}

// When the mapping does not fit into 4096 bytes, the path is used as given.
std::string HostPath(const std::string& path) {
    char host[4096];
    return MapWindowsPath(path.c_str(), host, sizeof host) == 0 ? std::string(host) : path;
}

} // namespace

// Accepts only YYYY-MM-DD: the length of 10, the %n count and both dashes are checked.
int LogExport_ParseDate(const char* text, LogDate* out) {
    int y = 0, m = 0, d = 0, used = 0;
    if (!text || std::strlen(text) != 10 ||
        std::sscanf(text, "%4d-%2d-%2d%n", &y, &m, &d, &used) != 3 || used != 10 ||
        text[4] != '-' || text[7] != '-')
        return -1;
    using namespace std::chrono;
    year_month_day ymd{year(y), month(static_cast<unsigned>(m)), day(static_cast<unsigned>(d))};
    // m and d below 1 are refused explicitly because %2d accepts a sign; ok() refuses days such as
    // the 31st of a 30-day month.
    if (m < 1 || d < 1 || !ymd.ok()) return -1;
    *out = LogDate{y, m, d};
    return 0;
}

// A pair of quotes inside a quoted field gives one quote, the other quotes are dropped, and a
// separator inside quotes stays in the field. Example with ',': 1,"x,""y""",2 gives 1, then x,"y",
// then 2.
int RecordLog_SplitLine(std::string_view line, char separator, std::vector<std::string>* fields) {
    fields->clear();
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == separator && !quoted) {
            fields->push_back(std::move(field));
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field is pushed even when empty, so every line gives at least one field. A quote
    // left open returns -1, with the fields still filled.
    fields->push_back(std::move(field));
    return quoted ? -1 : 0;
}

std::string RecordLog_FieldText(const std::string& f) {
    if (f.size() >= 3 && f.compare(0, 2, "=\"") == 0 && f.back() == '"')
        return f.substr(2, f.size() - 3);
    if (f.size() >= 2 && f[0] == '\'' && std::strchr("=+-@", f[1])) return f.substr(1);
    return f;
}

int LogExport_WriteXlsx(const std::string& folder, LogDate from, LogDate to,
                        const std::string& path, LogExportResult* result, std::string* error) {
    *result = LogExportResult{};
    if (Day(to) < Day(from)) return *error = "the range ends before it begins", -1;
    // The limit applies to the difference: the 1st to the 3rd of a month is 2, which reads three
    // files, so at most kMaxExportDays files are read.
    if ((Day(to) - Day(from)).count() >= kMaxExportDays)
        return *error = "the range is longer than " + std::to_string(kMaxExportDays) + " days", -1;
    Sheet sheet;
    if (!sheet.open(HostPath(path), error)) return -1;
    bool ok = true;
    for (auto d = Day(from); ok && d <= Day(to); d += std::chrono::days(1)) {
        std::chrono::year_month_day ymd(d);
        char name[40];
        std::snprintf(name, sizeof name, "records-%04d-%02u-%02u.csv", static_cast<int>(ymd.year()),
                      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
        // An empty folder leaves the bare file name; otherwise the name is joined with "\", which
        // is a separator in both Windows and mapped paths.
        ok = sheet.addFile(folder.empty() ? name : folder + "\\" + name, result, error);
    }
    std::string closing;
    // The workbook is closed after a failure too, and a closing error is reported only when
    // nothing failed before it, so the first error is the one kept.
    if (!sheet.close(&closing) && ok) {
        *error = "cannot write " + path + ": " + closing;
        return -1;
    }
    return ok ? 0 : -1;
}
