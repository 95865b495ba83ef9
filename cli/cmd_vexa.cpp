// The tools library's subcommands: crc16, datafile.

#include "cli/commands.h"

#include "platform/files.h"
#include "platform/userint.h"
#include "platform/winpath.h"
#include "vexa/crc_gas.h"
#include "vexa/datafile.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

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
        if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c)) || c == ',' || c == ':') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        digits += c;
    }
    if (digits.size() % 2 != 0) return false;
    for (size_t i = 0; i < digits.size(); i += 2)
        bytes->push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return true;
}

// The file's bytes; a Windows path ("C:\...") is mapped into the prefix.
bool ReadBytes(const std::string& path, std::vector<unsigned char>* bytes) {
    char host[4096];
    if (MapWindowsPath(path.c_str(), host, sizeof host) != 0) return false;
    std::ifstream in(host, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad() && bytes->size() <= static_cast<size_t>(INT_MAX);
}

int Crc16(void) {
    std::vector<unsigned char> bytes;
    if (!args.file.empty() && !ReadBytes(args.file, &bytes)) {
        std::fprintf(stderr, "crc16: cannot read %s\n", args.file.c_str());
        return 1;
    }
    if (args.file.empty() && !ParseHex(args.hex, &bytes)) {
        std::fprintf(stderr, "crc16: not hexadecimal bytes: %s\n", args.hex.c_str());
        return 1;
    }
    int crc = Vexa_PoliczCRC16(bytes.data(), static_cast<int>(bytes.size()));
    std::printf("%04X\n", crc);
    return 0;
}

// ---- datafile -----------------------------------------------------------------------

// Popups of the library are told on stderr: a command line never waits on a dialog.
int PopupToStderr(const PopupRequest& request, char* answer, int answerSize) {
    std::fprintf(stderr, "%s %s\n", request.title ? request.title : "",
                 request.text ? request.text : "");
    if (answer != nullptr && answerSize > 0) answer[0] = '\0';
    return request.kind == POPUP_GENERIC ? request.escapeButton : 0;
}

// The readers show their progress panel: the application object comes first, offscreen
// when there is no display.
bool StartEngine(void) {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
        std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static char name[] = "orlix";
    static char* argv[] = {name, nullptr};
    if (InitCVIRTE(1, argv) != 1) return false;
    SetPopupHandler(PopupToStderr);
    return true;
}

// A one-text-box panel of our own receives the comment.
const char kCommentPanel[] = R"(<ui version="4.0"><class>OrlixCli</class>
<widget class="QWidget" name="OrlixCli"><widget class="QWidget" name="CLI_COMMENT">
<property name="resource" stdset="0"><number>1</number></property>
<widget class="QPlainTextEdit" name="BOX"/></widget></widget></ui>
)";
enum { kCommentBox = 1 };

void PrintComment(void) {
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("OrlixCli.uir"));
    QFile out(file);
    if (!dir.isValid() || !out.open(QIODevice::WriteOnly) || out.write(kCommentPanel) < 0) return;
    out.close();
    const CtrlBinding box[] = {{kCommentBox, "BOX", CTRL_TEXTBOX}};
    DeclarePanelControls("OrlixCli.uir", 1, box, 1);
    int panel = LoadPanel(0, file.toUtf8().constData(), 1);
    if (panel <= 0) return;
    if (Vexa_OdczytKomentZeZbioru(args.path.c_str(), args.ending.c_str(), panel, kCommentBox) ==
        0) {
        int count = 0;
        GetNumTextBoxLines(panel, kCommentBox, &count);
        std::printf("comment: %d lines\n", count);
        for (int i = 0; i < count; ++i) {
            char line[1024];
            GetTextBoxLine(panel, kCommentBox, i, line, sizeof line);
            std::printf("  %s\n", line);
        }
    }
    DiscardPanel(panel);
}

void PrintValue(double v, bool last) {
    if (std::isnan(v))
        std::printf("NaN");
    else
        std::printf("%.10g", v);
    std::printf(last ? "\n" : "\t");
}

int DataFile(void) {
    if (!StartEngine()) {
        std::fprintf(stderr, "datafile: the user interface cannot start\n");
        return 1;
    }
    std::vector<std::vector<double>> table(static_cast<size_t>(args.columns),
                                           std::vector<double>(static_cast<size_t>(args.rows)));
    std::vector<double*> columns;
    for (auto& column : table)
        columns.push_back(column.data());
    int rowsRead = 0;
    if (Vexa_OdczytZbiorDanychTyp1(args.path.c_str(), args.ending.c_str(), args.rows, args.columns,
                                   columns.data(), &rowsRead) != 0) {
        std::fprintf(stderr, "datafile: %s is missing, empty or does not end with \"%s\"\n",
                     args.path.c_str(), args.ending.c_str());
        return 1;
    }
    PrintComment();
    std::printf("rows: %d\n", rowsRead);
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
    hex->excludes(file);
    crc->require_option(1);
    crc->callback([&exitCode] { exitCode = Crc16(); });

    auto* data = app.add_subcommand("datafile", "Comment and table of a type-1 data file");
    data->add_option("PATH", args.path, "Data file (host or Windows path)")->required();
    data->add_option("--columns", args.columns, "Columns to read")
        ->check(CLI::Range(1, static_cast<int>(VEXA_MAX_COLUMNS)));
    data->add_option("--rows", args.rows, "Most rows to read")->check(CLI::Range(0, 1000000));
    data->add_option("--ending", args.ending, "Required ending of the file name, e.g. .dan");
    data->callback([&exitCode] { exitCode = DataFile(); });
}
