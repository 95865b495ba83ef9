#pragma once
// The record log read back (record_log.h: the daily CSV files, either dialect) and a range of
// its days exported as one spreadsheet (XLSX) with typed cells: the time a date cell, the
// values numbers, the serial and the other texts text. A day without its file is passed over;
// a line that is damaged (cut short, a field that does not read as its type, fields that do
// not match the header) is skipped and counted.
#include <string>
#include <string_view>
#include <vector>

struct LogDate {
    int year = 0, month = 0, day = 0;
};

// "YYYY-MM-DD", a real calendar day: 0, or -1 (out unchanged).
int LogExport_ParseDate(const char* text, LogDate* out);

// One CSV line (without its line end) into its fields: quoted fields lose their quotes, a
// doubled quote is one. -1 when a quote is left open (a line cut short).
int RecordLog_SplitLine(std::string_view line, char separator, std::vector<std::string>* fields);

// A field as the log wrote it, back to its text: the serial's ="AB12CD34" to AB12CD34, and
// the apostrophe that kept a text from being taken for a formula dropped.
std::string RecordLog_FieldText(const std::string& field);

struct LogExportResult {
    int files = 0;    // daily files read
    long lines = 0;   // lines written to the spreadsheet
    long skipped = 0; // damaged lines left out
};

// Days from..to (at most kMaxExportDays) of the log in folder (a Windows or host path) into
// the XLSX file at path. 0; -1 with *error (a bad range, a file that cannot be written, more
// lines than a sheet holds).
constexpr int kMaxExportDays = 3660;
int LogExport_WriteXlsx(const std::string& folder, LogDate from, LogDate to,
                        const std::string& path, LogExportResult* result, std::string* error);
