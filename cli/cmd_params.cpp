// Parameter commands: address, basic value, serial number, date and time.

#include "cli/commands.h"

#include "cli/args.h"

#include "orlix/link/result.h"
#include "orlix/services/params.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace {

struct {
    int address = 0;
    int newAddress = 0;
    double value = 0;
    std::string text;
} args;

unsigned char Address(void) {
    return static_cast<unsigned char>(args.address);
}

// Texts of a fixed length go out exactly as typed.
int CheckLength(const char* name, std::size_t length) {
    if (args.text.size() == length) return ORLIX_OK;
    std::cerr << "orlix: " << name << ": the text must have exactly " << length
              << " characters, not " << args.text.size() << "\n";
    return ORLIX_BAD_ARGUMENT;
}

void AddAddress(CLI::App* command, int* address, const char* name = "ADDR") {
    AddAddressArg(command, name, address);
}

} // namespace

void AddParamCommands(CLI::App& app, int& exitCode) {
    auto* readAddress = app.add_subcommand(
        "read-address", "Address of the one instrument on the line (it answers as address 0)");
    readAddress->callback([&exitCode] {
        exitCode = RunOnLink("read-address", [] {
            unsigned char address = 0;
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
            if (result == ORLIX_OK) std::printf("%.9g\n", value);
            return result;
        });
    });

    auto* setBasic = app.add_subcommand("set-basic-value", "Write the basic value");
    AddAddress(setBasic, &args.address);
    setBasic->add_option("VALUE", args.value, "Real value (sent in single precision)")
        ->required()
        ->check(SingleReal());
    setBasic->callback([&exitCode] {
        exitCode = RunOnLink("set-basic-value",
                             [] { return Orlix_ZapWartPodstawowa(Address(), args.value); });
    });

    auto* serial = app.add_subcommand("serial", "Read the serial number");
    AddAddress(serial, &args.address);
    serial->callback([&exitCode] {
        exitCode = RunOnLink("serial", [] {
            char text[9] = "";
            int result = Orlix_PodNumerSeryjny(Address(), text);
            if (result == ORLIX_OK) std::printf("%s\n", Printable(text).c_str());
            return result;
        });
    });

    auto* setSerial = app.add_subcommand("set-serial", "Write the serial number");
    AddAddress(setSerial, &args.address);
    setSerial->add_option("TEXT8", args.text, "Exactly 8 characters")
        ->required()
        ->check(PlainText());
    setSerial->callback([&exitCode] {
        exitCode = CheckLength("set-serial", 8);
        if (exitCode == ORLIX_OK)
            exitCode = RunOnLink(
                "set-serial", [] { return Orlix_ZapNumerSeryjny(Address(), args.text.c_str()); });
    });

    auto* clock = app.add_subcommand("clock", "Read the date and time (the instrument's layout)");
    AddAddress(clock, &args.address);
    clock->callback([&exitCode] {
        exitCode = RunOnLink("clock", [] {
            char text[18] = "";
            int result = Orlix_PodCzasDate(Address(), text);
            if (result == ORLIX_OK) std::printf("%s\n", Printable(text).c_str());
            return result;
        });
    });

    auto* setClock = app.add_subcommand("set-clock", "Write the date and time");
    AddAddress(setClock, &args.address);
    setClock->add_option("TEXT17", args.text, "Exactly 17 characters, the instrument's layout")
        ->required()
        ->check(PlainText());
    setClock->callback([&exitCode] {
        exitCode = CheckLength("set-clock", 17);
        if (exitCode == ORLIX_OK)
            exitCode = RunOnLink("set-clock",
                                 [] { return Orlix_ZapCzasDate(Address(), args.text.c_str()); });
    });
}
