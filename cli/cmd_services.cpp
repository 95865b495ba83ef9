// Instrument services: nop, password, restart-cause, io read/write, subdevices and the
// loader commands. Numbers are decimal or 0x hex; --json prints one JSON object instead
// of text. The password itself is never printed.

#include "cli/commands.h"

#include "orlix/link/result.h"
#include "orlix/services/io.h"
#include "orlix/services/loader.h"
#include "orlix/services/password.h"
#include "orlix/services/subdevices.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct {
    int address = 0;
    int start = 0;
    int count = 0;
    int processor = 1;
    int offset = 0;
    int flashAddress = 0;
    std::vector<int> bytes;
    bool clear = false;
    bool json = false;
} args;

unsigned char Address(void) {
    return static_cast<unsigned char>(args.address);
}

// Narrows each checked byte to unsigned char, in the given order.
std::vector<unsigned char> Bytes(void) {
    return std::vector<unsigned char>(args.bytes.begin(), args.bytes.end());
}

// In JSON mode the object is always printed. In text mode an empty text prints nothing, which is
// how Acknowledged stays silent without --json.
void Print(const nlohmann::ordered_json& json, const std::string& text) {
    if (args.json)
        std::printf("%s\n", json.dump().c_str());
    else if (!text.empty())
        std::printf("%s\n", text.c_str());
}

// A command with nothing to tell but its success.
int Acknowledged(int result) {
    // The result passes through unchanged. Output appears only on success, and then only with
    // --json.
    if (result == ORLIX_OK) Print({{"address", args.address}, {"result", 0}}, "");
    return result;
}

std::string HexByte(int value) {
    char text[4];
    // Masked to one byte and printed as two upper-case digits: for example, 10 gives "0A". The
    // buffer holds those two digits plus the null.
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

int RestartCause(void) {
    unsigned char code = 0;
    int result = Orlix_PodKodRestartu(Address(), &code);
    if (result != ORLIX_OK) return result;
    char text[64];
    Orlix_ZamienKodRestartuDoTekstu(code, args.processor, text);
    // For example, code 10 prints as "0x0A " followed by the text for that processor type.
    Print({{"address", args.address}, {"code", code}, {"text", text}},
          "0x" + HexByte(code) + " " + text);
    return result;
}

int IoRead(void) {
    // A count beyond 255 is refused before the buffer is touched.
    std::vector<unsigned char> cells(static_cast<std::size_t>(std::clamp(args.count, 1, 255)));
    // The unclamped count is what the instrument is asked for; the clamp only sizes the buffer.
    int result = Orlix_PodWeWy(Address(), args.start, args.count, cells.data());
    if (result != ORLIX_OK) return result;
    std::string text;
    for (unsigned char c : cells)
        text += (text.empty() ? "" : " ") + HexByte(c);
    Print({{"address", args.address}, {"start", args.start}, {"cells", cells}}, text);
    return result;
}

int IoWrite(void) {
    std::vector<unsigned char> data = Bytes();
    // The count sent is simply the number of BYTE arguments given.
    int count = static_cast<int>(data.size());
    return Acknowledged(Orlix_ZapWeWy(Address(), args.start, count, data.data()));
}

int Subdevices(void) {
    int count = 0;
    int result = Orlix_PodIleUrzadPodrzed(Address(), &count);
    if (result != ORLIX_OK) return result;
    nlohmann::ordered_json devices = nlohmann::ordered_json::array();
    std::string text = std::to_string(count);
    // The devices are asked for one index at a time after the count. Any failure returns at once,
    // so nothing is printed.
    for (int i = 0; i < count; ++i) {
        unsigned char first = 0, second = 0;
        int third = 0, fourth = 0;
        // Eight characters plus the terminating null, zeroed so that an unfilled name prints as
        // empty.
        char name[9] = "";
        result = Orlix_PodIlnfoOUrzadPodrzed(Address(), i, &first, &second, &third, &fourth, name);
        if (result != ORLIX_OK) return result;
        devices.push_back({{"index", i},
                           {"first", first},
                           {"second", second},
                           {"third", third},
                           {"fourth", fourth},
                           {"text", name}});
        // The text starts with the count, then one line per device: the index, the four numbers
        // and the name.
        text += "\n" + std::to_string(i) + " " + std::to_string(first) + " " +
                std::to_string(second) + " " + std::to_string(third) + " " +
                std::to_string(fourth) + " " + name;
    }
    Print({{"address", args.address}, {"count", count}, {"devices", devices}}, text);
    return result;
}

// Every service command gets the required ADDR and --json, and all of them bind the same
// args.address and args.json.
CLI::App* Command(CLI::App& parent, const char* name, const char* help) {
    auto* command = parent.add_subcommand(name, help);
    command->add_option("ADDR", args.address, "Instrument address 0..255")
        ->required()
        ->check(CLI::Range(0, 255));
    command->add_flag("--json", args.json, "One JSON object instead of text");
    return command;
}

void AddBytes(CLI::App* command, const char* name, bool required) {
    auto* option = command->add_option(name, args.bytes, "Bytes 0..255 (decimal or 0x hex)")
                       ->check(CLI::Range(0, 255));
    // Required for "io write"; optional for "loader fill", which then sends a count of 0 with an
    // empty buffer.
    if (required) option->required();
}

void AddIoCommands(CLI::App& app, int& exitCode) {
    auto* io = app.add_subcommand("io", "Read or write an instrument's I/O cells");
    io->require_subcommand(1);
    auto* read = Command(*io, "read", "Read COUNT cells from START (hex bytes out)");
    read->add_option("START", args.start, "First cell 0..65535")
        ->required()
        ->check(CLI::Range(0, 0xFFFF));
    // CLI::Range refuses 0 and values above 255 before the command runs.
    read->add_option("COUNT", args.count, "Cells 1..255 (more than 62 never answer)")
        ->required()
        ->check(CLI::Range(1, 255));
    read->callback([&exitCode] { exitCode = RunOnLink("io read", IoRead); });
    auto* write = Command(*io, "write", "Write the BYTEs to the cells from START");
    write->add_option("START", args.start, "First cell 0..65535")
        ->required()
        ->check(CLI::Range(0, 0xFFFF));
    AddBytes(write, "BYTE", true);
    write->callback([&exitCode] { exitCode = RunOnLink("io write", IoWrite); });
}

void AddLoaderCommands(CLI::App& app, int& exitCode) {
    auto* loader = app.add_subcommand("loader", "Firmware upgrade loader commands");
    loader->require_subcommand(1);
    // Command returns the subcommand, so the callback is attached in the same statement.
    Command(*loader, "start", "Start the upgrade loader (it answers O...K)")->callback([&exitCode] {
        exitCode = RunOnLink("loader start",
                             [] { return Acknowledged(Orlix_UruchomUpgradeLoader(Address())); });
    });
    Command(*loader, "l2-start", "Start the L2 loader")->callback([&exitCode] {
        exitCode = RunOnLink("loader l2-start",
                             [] { return Acknowledged(Orlix_UruchomUpgradeLoaderL2(Address())); });
    });
    Command(*loader, "l2-close", "Close the L2 loader")->callback([&exitCode] {
        exitCode = RunOnLink("loader l2-close",
                             [] { return Acknowledged(Orlix_ZamknijUpgradeLoaderL2(Address())); });
    });
    auto* fill =
        Command(*loader, "fill", "Put BYTEs (at most 255) into the FLASH buffer at OFFSET");
    fill->add_option("OFFSET", args.offset, "Offset in the buffer 0..65535")
        ->required()
        ->check(CLI::Range(0, 0xFFFF));
    AddBytes(fill, "BYTE", false);
    fill->callback([&exitCode] {
        exitCode = RunOnLink("loader fill", [] {
            std::vector<unsigned char> data = Bytes();
            // The count passed is the number of bytes given; the limit of 255 in the help is not
            // checked here.
            return Acknowledged(Orlix_ZapiszDoBuforaPamieciFLASHUL2(
                Address(), args.offset, static_cast<int>(data.size()), data.data()));
        });
    });
    auto* commit = Command(*loader, "commit", "Write the FLASH buffer into FLASH at FLASHADDR");
    // Only the range is checked here; the unit is the loader's, and the value is passed on
    // unchanged.
    commit->add_option("FLASHADDR", args.flashAddress, "FLASH address 0..65535 (the loader's unit)")
        ->required()
        ->check(CLI::Range(0, 0xFFFF));
    commit->callback([&exitCode] {
        exitCode = RunOnLink("loader commit", [] {
            return Acknowledged(Orlix_ZapiszBuforDoPamieciFLASHUL2(Address(), args.flashAddress));
        });
    });
}

} // namespace

void AddServiceCommands(CLI::App& app, int& exitCode) {
    Command(app, "nop", "No operation: the instrument only acknowledges (COM1..COM4 only)")
        ->callback([&exitCode] {
            exitCode = RunOnLink("nop", [] { return Acknowledged(Orlix_NOP(Address())); });
        });
    auto* password =
        Command(app, "password", "Present the password ($ORLIX_HASLO, else the built-in one)");
    password->add_flag("--clear", args.clear, "Withdraw the password instead");
    password->callback([&exitCode] {
        exitCode = RunOnLink("password", [] {
            // --clear withdraws the password; without it, the password is presented. Either way
            // only the acknowledgement is printed.
            return Acknowledged(args.clear ? Orlix_KasujHaslo(Address())
                                           : Orlix_PodajeHaslo(Address()));
        });
    });
    auto* restart = Command(app, "restart-cause", "Code and text of the cause of the last restart");
    // Only used for the restart text; the code itself is read the same way for any processor type.
    restart->add_option("--processor", args.processor, "Processor type for the text (1, 2 or 3)")
        ->default_val(1);
    restart->callback([&exitCode] { exitCode = RunOnLink("restart-cause", RestartCause); });
    Command(app, "subdevices", "Subordinate devices: the count, then one line each")
        ->callback([&exitCode] { exitCode = RunOnLink("subdevices", Subdevices); });
    AddIoCommands(app, exitCode);
    AddLoaderCommands(app, exitCode);
}
