// identify, version, name: who an instrument is.

#include "cli/commands.h"

#include "cli/args.h"

#include "orlix/link/result.h"
#include "orlix/services/identify.h"

#include <cstdio>

namespace {

struct {
    int address = 0;
    int typeCode = 0;
    int softwareVersion = 0;
} args;

// Expands a type code into a name through a 130-byte buffer and makes it printable. Identify
// passes software version 0, which the SWVER help calls "none".
void PrintName(int typeCode, int softwareVersion) {
    char name[130];
    Orlix_RozszerzNazwePrzyrzadu(typeCode, name, softwareVersion);
    std::printf("%s\n", Printable(name).c_str());
}

// On success prints the decimal type code, a space and the name on one line. On failure prints
// nothing and returns the library's result.
int Identify(void) {
    int typeCode = 0;
    int result = Orlix_PrzedstawSie(static_cast<unsigned char>(args.address), &typeCode);
    if (result == ORLIX_OK) {
        std::printf("%d ", typeCode);
        PrintName(typeCode, 0);
    }
    return result;
}

int Version(void) {
    int version = 0;
    // Prints the version only when the exchange succeeds, and returns the library's result either
    // way.
    int result = Orlix_PodWerOprogWewn(static_cast<unsigned char>(args.address), &version);
    if (result == ORLIX_OK) std::printf("%d\n", version);
    return result;
}

} // namespace

void AddIdentifyCommands(CLI::App& app, int& exitCode) {
    auto* identify =
        app.add_subcommand("identify", "Type code (decimal) and instrument name of ADDR");
    AddAddressArg(identify, "ADDR", &args.address);
    identify->callback([&exitCode] { exitCode = RunOnLink("identify", Identify); });

    auto* version = app.add_subcommand("version", "Internal software version of ADDR");
    AddAddressArg(version, "ADDR", &args.address);
    version->callback([&exitCode] { exitCode = RunOnLink("version", Version); });

    auto* name = app.add_subcommand("name", "Instrument name of a type code (no link needed)");
    name->add_option("TYPE", args.typeCode, "Type code 0..65535")
        ->required()
        ->transform(IntInRange(0, 65535));
    name->add_option("SWVER", args.softwareVersion, "Software version 0..65535 (0: none)")
        ->transform(IntInRange(0, 65535));
    // Runs directly, without RunOnLink, so it always exits 0.
    name->callback([&exitCode] {
        PrintName(args.typeCode, args.softwareVersion);
        exitCode = 0;
    });
}
