// orlix: a command-line front end to the Orlix and KTR218 commands.
//
//   orlix [link options] COMMAND [ARGS]      exit status: the command's result code

#include "cli/commands.h"
#include "platform/notice.h"
#include "platform/translation.h"

#include <iostream>

int main(int argc, char** argv) {
    SetNoticeHooks(StderrNoticeHooks()); // what the libraries report goes to standard error
    UseEnglishTexts(EnglishTextsWanted());
    CLI::App app{"orlix: commands to Orlix instruments and the KTR218 coordinator"};
    app.require_subcommand(1);
    app.set_version_flag("--version", "orlix " PROGRAM_VERSION);
    int exitCode = 0;
    AddLinkOptions(app);
    AddIdentifyCommands(app, exitCode);
    AddParamCommands(app, exitCode);
    AddCoordinatorCommands(app, exitCode);
    AddVexaCommands(app, exitCode);
    AddServiceCommands(app, exitCode);
    AddDialogCommands(app, exitCode);
    AddFlashCommands(app, exitCode);
    AddModemCommands(app, exitCode);
    AddMonitorCommands(app, exitCode);
    AddRunsCommands(app, exitCode);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "orlix: " << e.what() << " (--help tells more)\n";
        return 1; // a bad argument, like any command's own argument check
    }
    return exitCode;
}
