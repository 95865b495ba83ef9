// The tools library's subcommands: crc16, datafile.

#include "cli/commands.h"

#include "cli/args.h"

#include "vexa/crc_gas.h"
#include "vexa/datafile.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The table is held whole: 100 columns of this many rows stay within 80 MB.
constexpr int kMaxRows = 100000;

// Options of both subcommands, filled by CLI11 before a callback runs; columns and rows also set
// the size of the table that DataFile allocates.
struct {
    std::string file;
    std::string hex;
    std::string path;
    std::string ending;
    int columns = 2;
    int rows = VEXA_NOMINAL_ROWS;
} args;

// ---- crc16 --------------------------------------------------------------------------

// Hexadecimal bytes ("313233", "31 32 33" or "0x31,0x32"); false on anything else.
bool ParseHex(const std::string& text, std::vector<unsigned char>* bytes) {
    std::string digits;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A '0' followed by 'x' or 'X' is dropped together with it, so "0x31,0x32" leaves the
        // digits "3132".
        if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            ++i;
            continue;
        }
        // Spaces, commas and colons only separate bytes, so "31 32" and "3132" give the same
        // bytes.
        if (std::isspace(static_cast<unsigned char>(c)) || c == ',' || c == ':') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        digits += c;
    }
    // An odd count of digits cannot be split into bytes, so "313" fails. Empty text has zero
    // digits and passes with no bytes.
    if (digits.size() % 2 != 0) return false;
    // Each pair of digits becomes one byte, e.g. "3132" gives 0x31 then 0x32. stoi cannot throw
    // here because every digit passed isxdigit.
    for (size_t i = 0; i < digits.size(); i += 2)
        bytes->push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return true;
}

// The file's bytes (a regular file within the input bound); a Windows path ("C:\...") is
// mapped into the prefix.
bool ReadBytes(const std::string& path, std::vector<unsigned char>* bytes) {
    std::string content, error;
    if (!ReadInputFile(path, &content, &error)) {
        std::fprintf(stderr, "orlix: crc16: %s\n", error.c_str());
        return false;
    }
    bytes->assign(content.begin(), content.end());
    return true;
}

int Crc16(void) {
    std::vector<unsigned char> bytes;
    // The file is used when --file is set, otherwise HEX is parsed; the options exclude each
    // other, so only one source reaches here.
    if (!args.file.empty() && !ReadBytes(args.file, &bytes)) return 1;
    if (args.file.empty() && !ParseHex(args.hex, &bytes)) {
        std::fprintf(stderr, "orlix: crc16: not hexadecimal bytes: %s\n",
                     Printable(args.hex).c_str());
        return 1;
    }
    int crc = Vexa_PoliczCRC16(bytes.data(), static_cast<int>(bytes.size()));
    // Printed zero-padded in uppercase, e.g. 0xA3 prints as 00A3.
    std::printf("%04X\n", crc);
    return 0;
}

// ---- datafile -----------------------------------------------------------------------

// The comment as the library's viewer shows it: "Brak komentarza" until the comment's
// start line, then its lines.
struct Comment {
    // The one placeholder line stays when the comment's start is never reported.
    std::vector<std::string> lines{"Brak komentarza"};
};

void CommentStart(void* context) {
    // The start drops the placeholder; the CommentLine calls that follow append the comment's
    // lines in order.
    static_cast<Comment*>(context)->lines.clear();
}

void CommentLine(void* context, const char* text) {
    static_cast<Comment*>(context)->lines.emplace_back(text);
}

void PrintComment(void) {
    Comment comment;
    Vexa_ReadCallbacks callbacks{};
    callbacks.context = &comment;
    callbacks.commentStart = CommentStart;
    callbacks.commentLine = CommentLine;
    // The context pointer comes back to both callbacks, which cast it to this local Comment, so it
    // must stay alive until the call returns.
    Vexa_ParseComment(args.path.c_str(), callbacks); // a file it cannot open: no comment
    std::printf("comment: %zu lines\n", comment.lines.size());
    for (const std::string& line : comment.lines)
        std::printf("  %s\n", Printable(line).c_str());
}

void PrintValue(double v, bool last) {
    // NaN gets its own spelling. Other values print with up to ten significant digits, e.g. 1e20
    // prints as 1e+20.
    if (std::isnan(v))
        std::printf("NaN");
    else
        std::printf("%.10g", v);
    std::printf(last ? "\n" : "\t");
}

int DataFile(void) {
    std::string host, error;
    // The path is checked before anything is allocated; on failure the checker's reason is printed
    // and the exit code is 1.
    if (!CheckInputFile(args.path, &host, &error)) {
        std::fprintf(stderr, "orlix: datafile: %s\n", error.c_str());
        return 1;
    }
    // The table is column-major, one zero-filled vector of args.rows doubles per column; the
    // library writes through the raw pointers below, which stay valid because no vector is resized
    // afterwards.
    std::vector<std::vector<double>> table(static_cast<size_t>(args.columns),
                                           std::vector<double>(static_cast<size_t>(args.rows)));
    std::vector<double*> columns;
    for (auto& column : table)
        columns.push_back(column.data());
    int rowsRead = 0;
    if (!Vexa_TableArgumentsOk(args.path.c_str(), args.ending.c_str(), args.columns, columns.data(),
                               &rowsRead)) {
        std::fprintf(stderr, "datafile: %s is missing, empty or does not end with \"%s\"\n",
                     Printable(args.path).c_str(), Printable(args.ending).c_str());
        return 1;
    }
    // Empty callbacks are passed, so no comment is collected here; PrintComment reads the comment
    // separately. rowsRead receives the number of rows filled, which is at most args.rows.
    Vexa_ParseTable({args.path.c_str(), args.rows, args.columns, columns.data(), nullptr},
                    Vexa_ReadCallbacks{}, &rowsRead);
    PrintComment();
    std::printf("rows: %d\n", rowsRead);
    // Output goes row by row, so cell (r, c) is table[c][r]. Only the rowsRead filled rows are
    // printed.
    for (int r = 0; r < rowsRead; ++r)
        for (int c = 0; c < args.columns; ++c)
            PrintValue(table[static_cast<size_t>(c)][static_cast<size_t>(r)],
                       c == args.columns - 1);
    return 0;
}

} // namespace

void AddVexaCommands(CLI::App& app, int& exitCode) {
    auto* crc = app.add_subcommand(
        "crc16", "CRC-16 of the tools library (Modbus CRC, bytes exchanged) as 4 hex digits");
    auto* hex = crc->add_option("HEX", args.hex, "Bytes in hexadecimal, e.g. 313233343536373839");
    auto* file = crc->add_option("--file", args.file, "Compute over the bytes of this file");
    // The exclusion and require_option(1) together make the user give exactly one of HEX and
    // --file.
    hex->excludes(file);
    crc->require_option(1);
    // exitCode is captured by reference, so it must outlive the parse. The callback runs only when
    // crc16 is chosen.
    crc->callback([&exitCode] { exitCode = Crc16(); });

    auto* data = app.add_subcommand("datafile", "Comment and table of a type-1 data file");
    data->add_option("PATH", args.path, "Data file (host or Windows path)")->required();
    data->add_option("--columns", args.columns, "Columns to read")
        ->transform(IntInRange(1, VEXA_MAX_COLUMNS));
    data->add_option("--rows", args.rows, "Most rows to read")->transform(IntInRange(0, kMaxRows));
    data->add_option("--ending", args.ending, "Required ending of the file name, e.g. .dan");
    data->callback([&exitCode] { exitCode = DataFile(); });
}
