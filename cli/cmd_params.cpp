// Parameter commands: address, basic value, serial number, date and time.

#include "cli/commands.h"

#include "cli/args.h"

#include "orlix/link/result.h"
#include "orlix/services/params.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Filled by the option bindings of every parameter command. The address fields are ints for the
// argument helper and are narrowed by Address().
struct {
    int address = 0;
    int newAddress = 0;
    double value = 0;
    std::string text;
} args;

// Keeps the low 8 bits of the parsed address.
unsigned char Address(void) {
    return static_cast<unsigned char>(args.address);
}

// Texts of a fixed length go out exactly as typed.
int CheckLength(const char* name, std::size_t length) {
    // The length is counted in bytes of the std::string. For example, the serial "1234567" fails
    // with "exactly 8 characters, not 7", and a multibyte character counts as more than one.
    if (args.text.size() == length) return ORLIX_OK;
    std::cerr << "orlix: " << name << ": the text must have exactly " << length
              << " characters, not " << args.text.size() << "\n";
    return ORLIX_BAD_ARGUMENT;
}

void AddAddress(CLI::App* command, int* address, const char* name = "ADDR") {
    AddAddressArg(command, name, address);
}

// A text of fixed length that an instrument keeps, with its read and its write command.
struct TextParam {
    const char* read;
    const char* readHelp;
    const char* write;
    const char* writeHelp;
    const char* argument;
    const char* argumentHelp;
    std::size_t length;
    int (*get)(unsigned char address, char* text);
    int (*set)(unsigned char address, const char* text);
};
// The serial number is 8 characters and the clock text 17. Each row pairs its own read and write
// functions.
const TextParam kTextParams[] = {
    {"serial", "Read the serial number", "set-serial", "Write the serial number", "TEXT8",
     "Exactly 8 characters", 8, Orlix_PodNumerSeryjny, Orlix_ZapNumerSeryjny},
    {"clock", "Read the date and time (the instrument's layout)", "set-clock",
     "Write the date and time", "TEXT17", "Exactly 17 characters, the instrument's layout", 17,
     Orlix_PodCzasDate, Orlix_ZapCzasDate},
};

// ReadText and WriteText take no arguments, so each callback stores its row here immediately
// before calling RunOnLink.
const TextParam* g_param = nullptr; // the one the command line chose

int ReadText(void) {
    // Zeroed, and with room for the 17-character clock text plus its terminating null.
    char text[32] = "";
    int result = g_param->get(Address(), text);
    if (result == ORLIX_OK) std::printf("%s\n", Printable(text).c_str());
    return result;
}

int WriteText(void) {
    return g_param->set(Address(), args.text.c_str());
}

void AddTextParam(CLI::App& app, int& exitCode, const TextParam& param) {
    auto* read = app.add_subcommand(param.read, param.readHelp);
    AddAddress(read, &args.address);
    read->callback([&exitCode, &param] {
        g_param = &param;
        exitCode = RunOnLink(param.read, ReadText);
    });
    auto* write = app.add_subcommand(param.write, param.writeHelp);
    AddAddress(write, &args.address);
    write->add_option(param.argument, args.text, param.argumentHelp)
        ->required()
        ->check(PlainText());
    write->callback([&exitCode, &param] {
        g_param = &param;
        // The length is checked before RunOnLink, so a wrong length gives ORLIX_BAD_ARGUMENT
        // without the link being opened.
        exitCode = CheckLength(param.write, param.length);
        if (exitCode == ORLIX_OK) exitCode = RunOnLink(param.write, WriteText);
    });
}

} // namespace

void AddParamCommands(CLI::App& app, int& exitCode) {
    auto* readAddress = app.add_subcommand(
        "read-address", "Address of the one instrument on the line (it answers as address 0)");
    readAddress->callback([&exitCode] {
        exitCode = RunOnLink("read-address", [] {
            unsigned char address = 0;
            // The instrument's own address is read, with no address argument to send.
            int result = Orlix_PodNrId(&address);
            if (result == ORLIX_OK) std::printf("%d\n", address);
            return result;
        });
    });

    auto* writeAddress = app.add_subcommand("write-address", "Change an instrument's address");
    AddAddress(writeAddress, &args.address, "CUR");
    AddAddress(writeAddress, &args.newAddress, "NEW");
    writeAddress->callback([&exitCode] {
        exitCode = RunOnLink("write-address", [] {
            return Orlix_ZapNrId(Address(), static_cast<unsigned char>(args.newAddress));
        });
    });

    auto* basic = app.add_subcommand("basic-value", "Read the basic value");
    AddAddress(basic, &args.address);
    basic->callback([&exitCode] {
        exitCode = RunOnLink("basic-value", [] {
            double value = 0;
            int result = Orlix_PodWartPodstawowa(Address(), &value);
            // Up to 9 significant digits.
            if (result == ORLIX_OK) std::printf("%.9g\n", value);
            return result;
        });
    });

    auto* setBasic = app.add_subcommand("set-basic-value", "Write the basic value");
    AddAddress(setBasic, &args.address);
    // Parsed as a double, then checked by SingleReal, since the value travels in single precision.
    setBasic->add_option("VALUE", args.value, "Real value (sent in single precision)")
        ->required()
        ->check(SingleReal());
    setBasic->callback([&exitCode] {
        exitCode = RunOnLink("set-basic-value",
                             [] { return Orlix_ZapWartPodstawowa(Address(), args.value); });
    });

    // Adds the serial and clock command pairs from the table.
    for (const TextParam& param : kTextParams)
        AddTextParam(app, exitCode, param);
}
