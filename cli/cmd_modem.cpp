// modem ...: a telephone modem on the link's serial port (COM1..COM4): identify it, read and
// write its settings, registers and stored numbers, dial and hang up, run an instrument
// command through the connection, and the two modem dialogs on a display.
//
//   orlix --device /tmp/com1 modem identify
//   orlix --device /tmp/com1 modem dial 123 identify 40     (dial, command, escape, hang up)

#include "cli/commands.h"

#include "cli/args.h"

#include "orlix/link/config.h"
#include "orlix/link/transport.h"
#include "orlix/modem/dialing.h"
#include "orlix/modem/modem.h"
#include "platform/notice.h"
#include "platform/rs232.h"
#include "platform/utility.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct {
    double timeout = 0.5;     // T of the AT exchanges
    int echo = 1;             // the modem echoes commands, as modems start (E1)
    std::string escape = "+"; // the modem's escape character (S2), for hangup
    std::string name;         // setting or register
    std::string value;
    int slot = 0;
    std::string number;
    bool numberGiven = false;
    bool pulse = false;
    std::vector<std::string> command; // run through the connection
    int profile = 0;
} args;

// A whole number from lo to hi, or -1.
int NumberIn(const std::string& text, int lo, int hi) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (text.empty() || text.size() > 3 || !std::all_of(text.begin(), text.end(), digit)) return -1;
    int v = std::stoi(text);
    return v >= lo && v <= hi ? v : -1;
}

// The escape character: one character that is no digit, or its code 0..127.
int EscapeCode(const std::string& text) {
    if (text.size() == 1 && (text[0] < '0' || text[0] > '9'))
        return static_cast<unsigned char>(text[0]);
    return NumberIn(text, 0, 127);
}

// ---- the port ---------------------------------------------------------------------------

// The modem functions take COM1..COM4. A device given by path (which the link options put on a
// COM number of its own, above 4 as a rule) is opened again as one of them; a port given by
// number is used as it is, however it is mapped, so COM5 and above are refused. The port to
// use, or 0.
int ModemPort(bool deviceByPath) {
    OrlixLinkSettings settings = *Orlix_UstawieniaLacza();
    int port = settings.port;
    if (!deviceByPath || port <= 4 || settings.type != ORLIX_LINK_SERIAL) return port;
    const char* device = std::getenv(("ORLIX_COM" + std::to_string(port)).c_str());
    if (!device) return port;
    std::string path = device;
    int k = 1;
    while (k < 4 && std::getenv(("ORLIX_COM" + std::to_string(k)).c_str()))
        ++k;
#ifdef _WIN32
    _putenv_s(("ORLIX_COM" + std::to_string(k)).c_str(), path.c_str());
#else
    setenv(("ORLIX_COM" + std::to_string(k)).c_str(), path.c_str(), 1);
#endif
    settings.port = k;
    return Orlix_OtworzLacze(&settings) == 0 ? k : 0;
}

int (*g_modemCommand)(int port) = nullptr;
bool g_deviceByPath = false;

int OnModemPort(void) {
    SetNoticeHooks(StderrNoticeHooks());
    Orlix_Modem_CzasOczekiwania = args.timeout;
    Orlix_Modem_JestEcho = static_cast<unsigned char>(args.echo);
    Orlix_Modem_ZnakKonca = static_cast<unsigned char>(EscapeCode(args.escape));
    int port = ModemPort(g_deviceByPath);
    return port > 0 ? g_modemCommand(port) : static_cast<int>(ORLIX_SEND_ERROR);
}

} // namespace

// Runs the command's fn on the modem's port, with the module state the options give. Notices
// (the dial's answer) go to standard error.
int RunOnModem(const CLI::App* command, int (*fn)(int port)) {
    static std::string label; // "modem get", "dialog config": what a failure is told under
    label = command->get_name();
    const CLI::App* root = command;
    for (const CLI::App* p = command->get_parent(); p; p = p->get_parent()) {
        if (p->get_parent()) label = p->get_name() + " " + label;
        root = p;
    }
    const CLI::Option* device = root->get_option_no_throw("--device");
    g_deviceByPath = device && device->count() > 0;
    g_modemCommand = fn;
    return RunOnLink(label.c_str(), OnModemPort);
}

namespace {

// ---- the escape's guard time ------------------------------------------------------------

// The guard time of a modem whose S12 cannot be read: the standard 50 fiftieths.
constexpr double kDefaultGuard = 1.0;
// Added to the guard time: the line may still carry the last bytes when the queue reads empty.
constexpr double kGuardMargin = 0.1;

// The silence a modem wants before the escape, so that it does not take the escape for data:
// the output drained, then the guard time without a byte.
void KeepGuardTime(int port, double guard) {
    for (int i = 0; i < 50 && GetOutQLen(port) > 0; ++i)
        ComWaitOutQEmpty(port, 0.1);
    Delay(guard + kGuardMargin);
}

// A modem connected in an earlier run is in data mode: its S12 cannot be read without sending
// the question down the line, so the standard guard time is kept.
int HangUp(int port) {
    if (port < 1 || port > 4) return ORLIX_BAD_ARGUMENT;
    KeepGuardTime(port, kDefaultGuard);
    return Orlix_RozlaczModem(port);
}

// ---- settings and registers -------------------------------------------------------------

struct Register {
    const char* name;
    int (*read)(int port, int* value);
    int (*write)(int port, int value);
};
const Register kRegisters[] = {
    {"rings", Orlix_Modem_PodOdbierzPolaczeniePoSygnalach,
     Orlix_Modem_ZapOdbierzPolaczeniePoSygnalach},
    {"wait", Orlix_Modem_PodCzasOczekiwaniaNaPolaczenie,
     Orlix_Modem_ZapCzasOczekiwaniaNaPolaczenie},
    {"pause", Orlix_Modem_PodCzasTrwaniaPauzy, Orlix_Modem_ZapCzasTrwaniaPauzy},
};

struct ByteSetting {
    const char* name;
    int (*write)(int port, unsigned char value);
    int hi;
};
const ByteSetting kByteSettings[] = {
    {"echo", Orlix_Modem_LocalEcho, 1},
    {"data-echo", Orlix_Modem_LocalEchoDanych, 1},
    {"startup", Orlix_Modem_ZapKonfiguracjeStartowa, 4},
    {"serial-speed", Orlix_Modem_ZapTrybUstPredkosciRS, 2},
    {"min-speed", Orlix_Modem_MinPredNaLaczuTelefon, ORLIX_MODEM_SPEEDS - 1},
    {"max-speed", Orlix_Modem_MaxPredNaLaczuTelefon, ORLIX_MODEM_SPEEDS - 1},
};

const std::vector<std::string> kReadable = {"rings", "escape", "wait", "pause", "disturbance"};
const std::vector<std::string> kWritable = {"rings",        "escape",    "wait",      "pause",
                                            "disturbance",  "echo",      "data-echo", "startup",
                                            "serial-speed", "min-speed", "max-speed"};

int Get(int port) {
    for (const Register& r : kRegisters)
        if (args.name == r.name) {
            int value = 0;
            int result = r.read(port, &value);
            if (result == ORLIX_OK) std::printf("%d\n", value);
            return result;
        }
    if (args.name == "escape") {
        unsigned char character = 0;
        int result = Orlix_Modem_PodZnakKoncaTransmisjiDanych(port, &character);
        if (result == ORLIX_OK) std::printf("%d\n", character);
        return result;
    }
    double seconds = 0;
    int result = Orlix_Modem_PodMaxCzasZaklocenNaLaczu(port, &seconds);
    if (result == ORLIX_OK) std::printf("%.1f\n", seconds);
    return result;
}

int SetDisturbance(int port) {
    char* end = nullptr;
    double seconds = std::strtod(args.value.c_str(), &end);
    if (args.value == "off")
        seconds = ORLIX_MODEM_DISTURB_OFF;
    else if (args.value.empty() || *end != '\0')
        return ORLIX_BAD_ARGUMENT;
    return Orlix_Modem_ZapMaxCzasZaklocenNaLaczu(port, seconds);
}

// Values are checked by the library (a value out of range is 1 before anything is sent).
int Set(int port) {
    for (const Register& r : kRegisters)
        if (args.name == r.name) return r.write(port, NumberIn(args.value, 0, 999));
    for (const ByteSetting& s : kByteSettings)
        if (args.name == s.name) {
            int v = NumberIn(args.value, 0, s.hi);
            if (v < 0) return ORLIX_BAD_ARGUMENT;
            int result = s.write(port, static_cast<unsigned char>(v));
            if (result == ORLIX_OK && args.name == "echo") Orlix_Modem_JestEcho = v;
            return result;
        }
    if (args.name == "escape") {
        int code = EscapeCode(args.value);
        if (code < 0) return ORLIX_BAD_ARGUMENT;
        return Orlix_Modem_ZapZnakKoncaTransmisjiDanych(port, static_cast<unsigned char>(code));
    }
    return SetDisturbance(port);
}

int Identify(int port) {
    char product[ORLIX_MODEM_TEXT_MAX + 1] = {};
    int result = Orlix_IdentyfikujModem(port, product);
    if (result == ORLIX_OK) std::printf("%s\n", Printable(product).c_str());
    return result;
}

int Number(int port) {
    auto slot = static_cast<unsigned char>(args.slot);
    if (args.numberGiven) return Orlix_Modem_ZapNrTelDoPamieci(port, slot, args.number.c_str());
    char number[ORLIX_MODEM_TEXT_MAX + 1] = {};
    int result = Orlix_Modem_PodNrTelZPamieci(port, slot, number);
    if (result == ORLIX_OK) std::printf("%s\n", Printable(number).c_str());
    return result;
}

// ---- an instrument command through the connection ---------------------------------------

void AddInstrumentCommands(CLI::App& app, int& exitCode) {
    AddIdentifyCommands(app, exitCode);
    AddParamCommands(app, exitCode);
    AddCoordinatorCommands(app, exitCode);
    AddServiceCommands(app, exitCode);
    AddFlashCommands(app, exitCode);
}

void DropCallbacks(CLI::App* app) {
    app->callback(std::function<void()>());
    for (CLI::App* sub : app->get_subcommands([](CLI::App*) { return true; }))
        DropCallbacks(sub);
}

// Parses the command (and runs it when run is set): its exit status, -1 when it only asked
// for help.
int ParseCommand(bool run) {
    int exitCode = 0;
    CLI::App app{"An instrument command run through the modem connection"};
    app.name("orlix modem dial NUMBER");
    app.require_subcommand(1);
    AddInstrumentCommands(app, exitCode);
    if (!run) DropCallbacks(&app);
    std::vector<std::string> reversed(args.command.rbegin(), args.command.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp& e) {
        app.exit(e);
        return -1;
    } catch (const CLI::ParseError& e) {
        std::cerr << "orlix: modem dial: " << e.what() << "\n";
        return ORLIX_BAD_ARGUMENT;
    }
    return exitCode;
}

// With a command to run, the escape character is read first, as the connect dialog does,
// and the guard time, for the hang-up after it.
int Dial(int port) {
    unsigned char mode = args.pulse ? ORLIX_DIAL_PULSE : ORLIX_DIAL_TONE;
    double guard = kDefaultGuard;
    if (!args.command.empty()) {
        Orlix_Modem_PodZnakKoncaTransmisjiDanych(port, &Orlix_Modem_ZnakKonca);
        Orlix_Modem_PodCzasOchronny(port, &guard);
    }
    int result = Orlix_WybierzNumer(port, args.number.c_str(), mode, 0);
    if (result != ORLIX_OK || args.command.empty()) return result;
    // The instrument answers within the link's time-out. The echo test of the link's opening
    // met the modem's command echo; whether the connection echoes is tested on it now.
    Orlix_PrzywrocCzasOczekiwania();
    Orlix_SprawCzyJestEcho();
    int commandResult = ParseCommand(true);
    KeepGuardTime(port, guard);
    int hangUp = Orlix_RozlaczModem(port);
    return commandResult != ORLIX_OK ? commandResult : hangUp;
}

// ---- the command line -------------------------------------------------------------------

void Simple(CLI::App* modem, const char* name, const char* help, int& exitCode,
            int (*fn)(int port)) {
    auto* c = modem->add_subcommand(name, help);
    c->callback([&exitCode, c, fn] { exitCode = RunOnModem(c, fn); });
}

void AddValueCommands(CLI::App* modem, int& exitCode) {
    auto* get = modem->add_subcommand("get", "Read a register: rings (S0), escape (S2, the "
                                             "character's code), wait (S7), pause (S8), "
                                             "disturbance (S10, seconds)");
    get->add_option("NAME", args.name)->required()->check(CLI::IsMember(kReadable));
    get->callback([&exitCode, get] { exitCode = RunOnModem(get, Get); });

    auto* set = modem->add_subcommand(
        "set", "Write a setting or register: rings, wait, pause (0..250), escape (a character "
               "or its code 0..127), disturbance (0..25.0 s, or off), echo, data-echo (0/1), "
               "startup (0..4), serial-speed (0..2), min-speed, max-speed (index 0..38: 0 "
               "automatic, 6 9600, 21 33600, 38 56000 bit/s)");
    set->add_option("NAME", args.name)->required()->check(CLI::IsMember(kWritable));
    set->add_option("VALUE", args.value)->required();
    set->callback([&exitCode, set] { exitCode = RunOnModem(set, Set); });

    auto* number = modem->add_subcommand("number", "Read the telephone number stored in SLOT, "
                                                   "or store NUMBER there");
    number->add_option("SLOT", args.slot, "0..3")->required()->transform(IntInRange(0, 3));
    number->add_option("NUMBER", args.number, "At most 50 characters")->check(PlainText());
    number->callback([&exitCode, number] {
        args.numberGiven = number->count("NUMBER") > 0;
        exitCode = RunOnModem(number, Number);
    });
}

void AddProfileCommand(CLI::App* modem, const char* name, const char* help, int hi, int (*fn)(int),
                       int& exitCode) {
    auto* c = modem->add_subcommand(name, help);
    c->add_option("N", args.profile)->required()->transform(IntInRange(0, hi));
    c->callback([&exitCode, c, fn] { exitCode = RunOnModem(c, fn); });
}

int Reset(int port) {
    return Orlix_ResetujModem(port, static_cast<unsigned char>(args.profile));
}
int Save(int port) {
    return Orlix_Modem_ZapUstDoKonfUzytkownika(port, static_cast<unsigned char>(args.profile));
}
int Test(int port) {
    return Orlix_Modem_Testuj(port, static_cast<unsigned char>(args.profile));
}

void AddDialCommand(CLI::App* modem, int& exitCode) {
    auto* dial = modem->add_subcommand(
        "dial", "Dial NUMBER (tone, or --pulse); with COMMAND, run that "
                "instrument command of orlix through the connection, then escape and hang up");
    dial->add_option("NUMBER", args.number, "Telephone number, at most 50 characters")
        ->required()
        ->check(PlainText());
    dial->add_flag("--pulse", args.pulse, "Pulse dialing (ATDP) instead of tone (ATDT)");
    dial->prefix_command();
    dial->callback([&exitCode, dial] {
        args.command = dial->remaining();
        if (!args.command.empty()) {
            int checked = ParseCommand(false);
            if (checked != ORLIX_OK) {
                exitCode = checked < 0 ? 0 : checked;
                return;
            }
        }
        exitCode = RunOnModem(dial, Dial);
    });
}

} // namespace

void AddModemCommands(CLI::App& app, int& exitCode) {
    auto* modem = app.add_subcommand("modem", "A telephone modem on the link's serial port");
    modem->require_subcommand(1);
    modem->add_option("--at-timeout", args.timeout, "Time-out T of each AT exchange, seconds")
        ->check(RealInRange(0.01, 25.0))
        ->default_val(0.5);
    modem
        ->add_option("--echo", args.echo,
                     "1 when the modem echoes commands (as it starts), 0 after 'set echo 0'")
        ->transform(IntInRange(0, 1))
        ->default_val(1);
    modem
        ->add_option("--escape", args.escape,
                     "The modem's escape character (S2) that hangup sends, or its code")
        ->check(CLI::Validator(
            [](std::string& v) { return EscapeCode(v) < 0 ? "a character or 0..127" : ""; },
            "CHAR"))
        ->default_val("+");
    Simple(modem, "identify", "Switch the command echo on and print the product text", exitCode,
           Identify);
    AddValueCommands(modem, exitCode);
    Simple(modem, "fixed", "The reply form the library needs (ATQ0 ATV1 ATX4)", exitCode,
           Orlix_Modem_ZapUstawieniaStaleDlaOrlix);
    AddProfileCommand(modem, "reset", "Reset to profile N (ATZ0..ATZ5)", 5, Reset, exitCode);
    AddProfileCommand(modem, "save", "Save the settings as user profile N (AT&W0, AT&W1)", 1, Save,
                      exitCode);
    AddProfileCommand(modem, "test", "Test N 0..7 (AT&T0, &T1, &T3..&T8)", 7, Test, exitCode);
    Simple(modem, "offhook", "Lift the handset (ATH1)", exitCode, Orlix_Modem_PodniesSluchawke);
    Simple(modem, "onhook", "Put the handset down (ATH0)", exitCode, Orlix_Modem_OdluzSluchawke);
    Simple(modem, "blind", "Dial without waiting for a dial tone (ATX1)", exitCode,
           Orlix_Modem_ZablokujSprSygnaluNaLaczu);
    AddDialCommand(modem, exitCode);
    Simple(modem, "hangup",
           "Back to command mode (after 1 s of silence, the usual guard time), hang up, restore "
           "the fixed settings",
           exitCode, HangUp);
    AddModemDialogCommands(modem, exitCode);
}
