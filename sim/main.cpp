// orlix-sim: a simulated Orlix instrument network (a KTR218 coordinator with pump modules,
// and generic instruments) on a pseudo-terminal and/or as an Orlix TCP relay server.

#include "engine.h"
#include "modem.h"
#include "network.h"
#include "server.h"
#include "services.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

// Written only by onStopSignal. server.run gets its address and checks it. volatile sig_atomic_t
// makes the handler's write visible to that loop.
volatile std::sig_atomic_t g_stop = 0;

void onStopSignal(int) {
    g_stop = 1;
}

// "12", "0x1D8" or "0x01d8".
bool parseNumber(const std::string& text, long max, int* value) {
    // Leading signs and blanks are refused here because strtol would skip or accept them. "0x1D8"
    // gives 472, while "0x" alone, "1D8" and any trailing characters fail. errno catches values
    // too large for long. The range is 0..max.
    if (text.empty()) return false;
    bool hex = text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0;
    const char* digits = text.c_str() + (hex ? 2 : 0);
    if (*digits == '\0' || *digits == '-' || *digits == '+' || *digits == ' ') return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(digits, &end, hex ? 16 : 10);
    if (*end != '\0' || errno != 0 || v < 0 || v > max) return false;
    *value = static_cast<int>(v);
    return true;
}

// "A:B" into two numbers.
bool parsePair(const std::string& text, long maxA, long maxB, int* a, int* b) {
    // Splits at the first colon, so "1:2:3" fails on its second half. *a may already be set when
    // the pair fails.
    auto colon = text.find(':');
    return colon != std::string::npos && parseNumber(text.substr(0, colon), maxA, a) &&
           parseNumber(text.substr(colon + 1), maxB, b);
}

// "N" or "N:AFTER_SECONDS": the module from 1, the seconds from the start.
bool parseSilent(const std::string& text, sim::NetworkConfig* net) {
    // Without a colon, substr takes the whole text. "3:12.5" sets silentModule 2 (zero-based) and
    // silentAfter 12.5. "3" alone sets after 0. The negated range test also refuses NaN.
    auto colon = text.find(':');
    int module = 0;
    if (!parseNumber(text.substr(0, colon), 250, &module) || module < 1) return false;
    double after = 0;
    if (colon != std::string::npos) {
        const std::string seconds = text.substr(colon + 1);
        char* end = nullptr;
        after = std::strtod(seconds.c_str(), &end);
        if (seconds.empty() || *end != '\0' || !(after >= 0 && after <= 1e7)) return false;
    }
    net->silentModule = module - 1;
    net->silentAfter = after;
    return true;
}

// CLI11 fills these while parsing. configure and main then copy them into the network, fault and
// server settings. Texts such as instruments, statusFor, fail, typeCode and silentModule are
// parsed only in configure.
struct Options {
    std::string pty;
    bool echo = false;
    // -1 means --tcp was not given. 0 is a real request for any free port.
    int tcp = -1;
    int modules = 5;
    double reportInterval = 1.0;
    int fifo = 0;
    std::vector<std::string> instruments;
    int dropEvery = 0;
    int corruptEvery = 0;
    int delayMs = 0;
    long baud = 0;
    std::vector<std::string> statusFor;
    std::vector<std::string> fail;
    std::string typeCode;
    std::string log;
    bool deterministic = false;
    uint64_t seed = 218;
    bool listSerials = false;
    int driftModule = 0;
    std::string silentModule;
};

// Ranges given with check() are enforced by CLI11 at parse time, so configure does not test them
// again. Options held as text are checked by configure.
void describe(CLI::App& app, Options& o) {
    app.add_option("--pty", o.pty,
                   "Serve on a pseudo-terminal; PATH becomes a symlink to its device");
    app.add_flag("--echo", o.echo, "Send every received byte back first, like a two-wire bus");
    app.add_option("--tcp", o.tcp, "Serve as an Orlix TCP relay on 127.0.0.1:PORT (0: any port)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--modules", o.modules, "Pump modules behind the coordinator")
        ->check(CLI::Range(0, 250));
    app.add_option("--report-interval", o.reportInterval,
                   "Seconds between two reports of every module (0: no reports)")
        ->check(CLI::Range(0.0, 86400.0));
    app.add_option("--fifo", o.fifo, "Records waiting in the coordinator at start")
        ->check(CLI::Range(0, 65535));
    app.add_option("--instrument", o.instruments,
                   "Another instrument, ADDR:TYPE (TYPE decimal or 0x hex); repeatable");
    app.add_option("--drop-every", o.dropEvery, "No reply to every Nth command")
        ->check(CLI::Range(0, 1000000));
    app.add_option("--corrupt-every", o.corruptEvery, "A wrong checksum on every Nth reply")
        ->check(CLI::Range(0, 1000000));
    app.add_option("--delay-ms", o.delayMs, "Milliseconds before each reply")
        ->check(CLI::Range(0, 60000));
    app.add_option("--baud", o.baud,
                   "Pace the pseudo-terminal like a line at N baud, 10 bits a byte (0: as fast "
                   "as it goes)")
        ->check(CLI::Range(0L, 4000000L));
    app.add_option("--status-for", o.statusFor,
                   "CODE:STATUS, answer command CODE with a non-zero STATUS; repeatable");
    app.add_option("--fail", o.fail,
                   "MODE[:CODE], a named failure of command CODE (without it, of every "
                   "command, each code counted on its own): first-unanswered (the first "
                   "attempt of each exchange goes unanswered, the retry is answered), "
                   "fifth-answered (four attempts unanswered, the fifth answered), "
                   "never-answered; an unanswered request does not act; repeatable");
    app.add_option("--type-code", o.typeCode, "Type code of the coordinator (default 0x01D8)");
    app.add_option("--log", o.log, "Write one JSON line per received command to FILE");
    app.add_flag("--deterministic", o.deterministic,
                 "Draw every changing value from the seed too, so runs repeat");
    app.add_option("--seed", o.seed, "Seed of the values (default 218)");
    app.add_option("--drift-module", o.driftModule,
                   "Module N (from 1, in the order of --list-serials) lets its flow fall off its "
                   "set-point, 1 % further a report, down to 75 %")
        ->check(CLI::Range(1, 250));
    app.add_option("--silent-module", o.silentModule,
                   "N[:AFTER_SECONDS]: module N stops reporting AFTER_SECONDS after the start "
                   "(default 0: it never reports)");
    app.add_flag("--list-serials", o.listSerials,
                 "Print the modules' serial number texts, one a line, and end");
    app.footer("Prints 'orlix-sim ready pty=<PATH or -> tcp=<PORT or 0>' when serving; "
               "SIGTERM or SIGINT ends it.");
}

// "--fail MODE[:CODE]" into faults->fail.
bool configureFailures(const Options& o, sim::Faults* faults) {
    // Without a colon, substr takes the whole text as the mode and the code stays kEveryCode.
    // "fifth-answered:0x44" stores code 68. A second entry for the same code, including a second
    // one without a code, is refused.
    for (const auto& text : o.fail) {
        const auto colon = text.find(':');
        sim::FailMode mode{};
        int code = sim::kEveryCode;
        if (!sim::parseFailMode(text.substr(0, colon), &mode) ||
            (colon != std::string::npos && !parseNumber(text.substr(colon + 1), 255, &code)) ||
            faults->fail.count(code) != 0) {
            std::cerr << "orlix-sim: bad --fail " << text
                      << " (MODE[:CODE], MODE first-unanswered, fifth-answered or "
                         "never-answered, CODE 0..255, one mode a code)\n";
            return false;
        }
        faults->fail[code] = mode;
    }
    return true;
}

// Each failure prints its reason and returns false, and main then exits with 2. The settings may
// be partly filled at that point, but they are not used.
bool configure(const Options& o, sim::NetworkConfig* net, sim::Faults* faults) {
    net->modules = o.modules;
    net->seed = o.seed;
    net->deterministic = o.deterministic;
    // An empty text leaves the coordinator type at NetworkConfig's default.
    if (!o.typeCode.empty() && !parseNumber(o.typeCode, 0xFFFF, &net->coordinatorType)) {
        std::cerr << "orlix-sim: --type-code wants a number 0..0xFFFF\n";
        return false;
    }
    for (const auto& text : o.instruments) {
        int address = 0, type = 0;
        // Address 0 and the coordinator's own address are refused, as are duplicates, which the
        // loop below finds by linear search.
        if (!parsePair(text, 255, 0xFFFF, &address, &type) || address == 0 ||
            address == sim::kCoordinatorAddress) {
            std::cerr << "orlix-sim: bad --instrument " << text
                      << " (ADDR:TYPE, ADDR 1..255 and not 40, TYPE 0..0xFFFF)\n";
            return false;
        }
        for (auto& [a, t] : net->instruments)
            if (a == address) {
                std::cerr << "orlix-sim: two instruments at address " << address << "\n";
                return false;
            }
        net->instruments.emplace_back(address, type);
    }
    // Module numbers start at 1 on the command line, so an absent --drift-module (0) becomes -1
    // here.
    net->driftModule = o.driftModule - 1;
    if (!o.silentModule.empty() && !parseSilent(o.silentModule, net)) {
        std::cerr << "orlix-sim: bad --silent-module " << o.silentModule
                  << " (N[:AFTER_SECONDS], N from 1, AFTER_SECONDS 0 or more)\n";
        return false;
    }
    faults->dropEvery = o.dropEvery;
    faults->corruptEvery = o.corruptEvery;
    for (const auto& text : o.statusFor) {
        int code = 0, status = 0;
        // A status of 0 is refused. A later entry for the same code replaces the earlier one.
        if (!parsePair(text, 255, 255, &code, &status) || status == 0) {
            std::cerr << "orlix-sim: bad --status-for " << text
                      << " (CODE:STATUS, STATUS 1..255)\n";
            return false;
        }
        faults->statusFor[code] = status;
    }
    return configureFailures(o, faults);
}

} // namespace

// Exit codes: 0 after serving, help or --list-serials; 2 for bad usage or settings; 1 when the log
// or the server cannot start. Network, services and engine are locals declared before the server,
// so they outlive it and the references and pointers it holds.
int main(int argc, char** argv) {
    CLI::App app{"orlix-sim: a simulated Orlix instrument network with a KTR218 coordinator"};
    app.set_version_flag("--version", "orlix-sim " PROGRAM_VERSION);
    Options o;
    describe(app, o);
    sim::ServiceOptions serviceOptions;
    sim::AddServiceOptions(app, serviceOptions);
    sim::ModemOptions modemOptions;
    sim::AddModemOptions(app, modemOptions);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the help, version or error text itself.
        return app.exit(e) == 0 ? 0 : 2; // --help ends with 0, a bad option with 2
    }
    // --list-serials alone is enough, because it ends before anything is served.
    if (o.pty.empty() && o.tcp < 0 && !o.listSerials) {
        std::cerr << "orlix-sim: give --pty PATH, --tcp PORT or both\n";
        return 2;
    }
    sim::NetworkConfig netConfig;
    sim::Faults faults;
    if (!configure(o, &netConfig, &faults)) return 2;
    std::optional<sim::ModemConfig> modem;
    std::string modemError;
    if (!sim::configureModem(modemOptions, !o.pty.empty(), &modem, &modemError)) {
        std::cerr << "orlix-sim: " << modemError << "\n";
        return 2;
    }

    // The stopping signals stay blocked except while the loop waits, so none is missed.
    sigset_t block, waitMask;
    // sigprocmask saves the previous mask into waitMask, and the two stop signals are then removed
    // from it. server.run applies that mask only while it waits, so a signal arriving between the
    // g_stop check and the wait stays pending until the wait.
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGINT);
    sigprocmask(SIG_BLOCK, &block, &waitMask);
    sigdelset(&waitMask, SIGTERM);
    sigdelset(&waitMask, SIGINT);
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // With SIGPIPE ignored, writing to a closed TCP peer returns an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    sim::Network network;
    // setUp runs before the --list-serials check, so the printed serials come from the same seed
    // and module count as a served run.
    network.setUp(netConfig);
    if (o.listSerials) {
        for (const auto& m : network.modules())
            std::printf("%s\n", sim::serialText(m).c_str());
        return 0;
    }
    network.prefill(static_cast<std::size_t>(o.fifo));
    sim::Services services;
    std::string serviceError;
    if (!services.configure(serviceOptions, &serviceError)) {
        std::cerr << "orlix-sim: " << serviceError << "\n";
        return 2;
    }
    // The engine keeps a reference to network and a pointer to services, so both must stay alive
    // as long as it does.
    sim::Engine engine(network, faults);
    engine.attachServices(&services);
    if (!o.log.empty() && !engine.openLog(o.log)) {
        std::cerr << "orlix-sim: cannot write " << o.log << "\n";
        return 1;
    }
    sim::ServerConfig serverConfig;
    serverConfig.ptyPath = o.pty;
    serverConfig.echo = o.echo;
    serverConfig.tcp = o.tcp >= 0;
    // The port is 0 when TCP is off, matching the footer's "tcp=<PORT or 0>".
    serverConfig.tcpPort = o.tcp < 0 ? 0 : o.tcp;
    serverConfig.reportInterval = o.reportInterval;
    serverConfig.delayMs = o.delayMs;
    serverConfig.baud = o.baud;
    serverConfig.modem = modem;
    sim::Server server(engine, network, serverConfig);
    std::string error;
    if (!server.start(&error)) {
        std::cerr << "orlix-sim: " << error << "\n";
        return 1;
    }
    std::printf("orlix-sim ready pty=%s tcp=%d\n", o.pty.empty() ? "-" : o.pty.c_str(),
                server.tcpPort());
    // stdout is fully buffered when it is not a terminal. Flushing lets a process reading the pipe
    // see the ready line before run blocks.
    std::fflush(stdout);
    // Returns once a stop signal has set g_stop.
    server.run(&g_stop, &waitMask);
    return 0;
}
