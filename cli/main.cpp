// orlix: a command-line front end to the Orlix and KTR218 commands.

#include "cli/commands.h"

int main(int argc, char** argv) {
    CLI::App app{"orlix: commands to Orlix instruments and the KTR218 coordinator"};
    app.require_subcommand(1);
    int exitCode = 0;
    AddVexaCommands(app, exitCode);
    CLI11_PARSE(app, argc, argv);
    return exitCode;
}
