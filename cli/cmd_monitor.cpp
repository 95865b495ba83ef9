// monitor: the coordinator polled without windows, with an optional MQTT bridge.
//
// The broker's password is read from a file (--mqtt-password-file) or from the environment
// (ORLIX_MQTT_PASSWORD), never from the command line, where every user of the machine could
// read it.

#include "cli/commands.h"

#include "cli/args.h"
#include "cli/monitor_loop.h"

#include "vexa/sysinfo.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

// Used both where the password is read in BrokerSettings and in the help and refusal texts of the
// password options, so the variable that is named is always the one read.
const char kPasswordVariable[] = "ORLIX_MQTT_PASSWORD";
// Adjacent string literals join into one Windows-style path under VEXA_DATA_DIR_NT6.
// AddMonitorCommands assigns it before binding --associations, so the help shows it as the
// default.
const char kDefaultAssociations[] = VEXA_DATA_DIR_NT6 "\\serial number associates.txt";

// The one file-local instance that the option bindings fill and Monitor reads. The coordinator is
// kept as an int so that IntInRange can check 0..255 before Monitor narrows it. The dialect is
// kept as its name and converted only in Monitor.
struct {
    MonitorOptions monitor;
    int coordinator = 40;
    std::string mqtt; // HOST[:PORT]
    std::string passwordFile;
    std::string csvDialect = "excel";
} args;

// HOST, HOST:PORT, an IPv6 address alone or [ADDRESS]:PORT; the port 1883, or 8883 with
// TLS, when not given. A malformed address is refused here: the bridge would try it forever.
CLI::Validator BrokerAddress() {
    // CLI11 treats an empty string as acceptance and any other string as the error text. Host and
    // port are parsed only to be discarded here; BrokerSettings parses the same text again.
    return CLI::Validator(
        [](std::string& text) -> std::string {
            std::string host, why;
            int port = 0;
            if (ParseBrokerAddress(text, &host, &port, &why)) return "";
            return "\"" + Printable(text) + "\" is not HOST[:PORT] or [IPv6]:PORT: " + why;
        },
        "HOST[:PORT]");
}

// The first line of the file, without its line end.
bool ReadPassword(const std::string& path, std::string* password) {
    std::string content, error;
    if (!ReadInputFile(path, &content, &error)) {
        std::cerr << "orlix: monitor: " << error << "\n";
        return false;
    }
    *password = content.substr(0, content.find_first_of("\r\n"));
    return true;
}

// The broker settings from the options: false after one line on stderr.
bool BrokerSettings(MqttSettings* s) {
    std::string why;
    ParseBrokerAddress(args.mqtt, &s->host, &s->port, &why); // checked while parsing
    // ParseBrokerAddress leaves the port at 0 when the address gave none. For example, "broker"
    // becomes port 1883, and with --mqtt-cafile it becomes 8883.
    if (s->port == 0) s->port = s->cafile.empty() ? 1883 : 8883;
    // The process id keeps the client ids of monitors running at the same time on one machine
    // distinct.
    s->clientId = "orlix-monitor-" + std::to_string(getpid());
    // A password file wins over the environment. The variable is read only when no file was given,
    // and an unreadable file ends the command instead of falling back.
    if (!args.passwordFile.empty()) return ReadPassword(args.passwordFile, &s->password);
    if (const char* fromEnvironment = std::getenv(kPasswordVariable)) s->password = fromEnvironment;
    return true;
}

int Monitor(void) {
    // Safe to narrow because the option was held to 0..255.
    args.monitor.coordinator = static_cast<unsigned char>(args.coordinator);
    // The return is ignored because the Dialect validator already accepted this same name through
    // the same call.
    RecordLog_DialectFromName(args.csvDialect.c_str(), &args.monitor.csvDialect); // checked
    args.monitor.mqtt = !args.mqtt.empty();
    // The bridge is configured only when --mqtt was given. A failure here has already printed its
    // one line.
    if (args.monitor.mqtt && !BrokerSettings(&args.monitor.broker)) return 1;
    PumpSettings pumps;
    // Exit code 1 if the settings that the options put into args.monitor.pumps fail
    // Pumps_CheckSettings.
    if (Pumps_CheckSettings(args.monitor.pumps, &pumps) != 0) return 1; // checked while parsing
    return RunMonitor(args.monitor);
}

// capture_default_str shows the values already in args.monitor.pumps as defaults. The hold may be
// 0 (alarm at once), while staleness needs at least 1 s; both are capped at one day (86400 s).
void AddModelOptions(CLI::App* monitor) {
    PumpSettings& p = args.monitor.pumps;
    monitor
        ->add_option("--stale-after", p.staleAfterSeconds,
                     "Seconds without a record after which a module is stale")
        ->check(RealInRange(1.0, 86400.0))
        ->capture_default_str();
    monitor
        ->add_option("--alarm-tolerance", p.alarmTolerancePercent,
                     "Flow further than this percentage from the set-point is off")
        ->check(RealInRange(0.1, 100.0))
        ->capture_default_str();
    monitor
        ->add_option("--alarm-hold", p.alarmHoldSeconds,
                     "Seconds the flow must stay off before the alarm")
        ->check(RealInRange(0.0, 86400.0))
        ->capture_default_str();
}

// An MQTT topic prefix of one or more levels: no wildcards, no empty level, bounded.
CLI::Validator TopicPrefix() {
    // The checks run in order, and the first failure is reported. For example, "orlix/site"
    // passes, "a//b" and "/a" fail as empty levels, and 65 characters fails on length. Bytes of
    // 0x80 and above pass the control check, so UTF-8 is allowed.
    return CLI::Validator(
        [](std::string& text) -> std::string {
            if (text.empty() || text.size() > 64) return "1 to 64 characters";
            if (text.find_first_of("+#") != std::string::npos) return "no + or # (wildcards)";
            if (text.front() == '/' || text.back() == '/' || text.find("//") != std::string::npos)
                return "no empty level (a leading, trailing or doubled /)";
            for (unsigned char c : text)
                if (c < 0x20 || c == 0x7F) return "no control characters";
            return "";
        },
        "TOPIC");
}

CLI::Validator Dialect() {
    // The same conversion that Monitor uses, made here into a throwaway value, so that Monitor may
    // ignore its result.
    return CLI::Validator(
        [](std::string& text) -> std::string {
            RecordLogDialect d;
            return RecordLog_DialectFromName(text.c_str(), &d) == 0
                       ? ""
                       : "\"" + Printable(text) + "\" is neither excel nor excel-eu";
        },
        "excel|excel-eu");
}

void AddMqttOptions(CLI::App* monitor) {
    MqttSettings& b = args.monitor.broker;
    // The option pointers build a chain of needs: user and CA file need --mqtt, the password file
    // needs the user, the certificate needs the CA file, and the key needs the certificate.
    auto* mqtt = monitor
                     ->add_option("--mqtt", args.mqtt,
                                  "Publish to the MQTT broker at HOST[:PORT] (1883, or 8883 "
                                  "with TLS) and take commands from it")
                     ->check(BrokerAddress());
    auto* user = monitor->add_option("--mqtt-user", b.user, "User name at the broker")
                     ->check(PlainText())
                     ->needs(mqtt);
    monitor
        ->add_option("--mqtt-password-file", args.passwordFile,
                     std::string("File whose first line is the broker password (else $") +
                         kPasswordVariable + ")")
        ->check(RegularFile())
        ->needs(user);
    // Refused without echoing the value: a password given here is already exposed.
    monitor->add_option("--mqtt-password")
        ->description(std::string("Not taken: use --mqtt-password-file or $") + kPasswordVariable)
        ->check(CLI::Validator(
            [](std::string&) {
                // The validator ignores its argument and always returns this text, so any value
                // fails parsing and the value is never shown.
                return std::string("not taken on the command line; use --mqtt-password-file "
                                   "or ") +
                       kPasswordVariable;
            },
            "REFUSED"));
    auto* ca = monitor->add_option("--mqtt-cafile", b.cafile, "CA certificates: TLS to the broker")
                   ->check(RegularFile())
                   ->needs(mqtt);
    auto* cert = monitor->add_option("--mqtt-cert", b.certfile, "Client certificate for TLS")
                     ->check(RegularFile())
                     ->needs(ca);
    auto* key = monitor->add_option("--mqtt-key", b.keyfile, "Key of the client certificate")
                    ->check(RegularFile())
                    ->needs(cert);
    // Together with the key's need of the certificate, this makes certificate and key a pair:
    // giving only one is an error.
    cert->needs(key);
    monitor
        ->add_option("--mqtt-base-topic", args.monitor.topicRoot,
                     "Topics under <base>/<coordinator>/...")
        ->check(TopicPrefix())
        ->capture_default_str()
        ->needs(mqtt);
    auto* discovery =
        monitor
            ->add_flag("--mqtt-discovery", args.monitor.discovery,
                       "Announce each module's sensors, pump switch and set-point, and the "
                       "coordinator, for Home Assistant")
            ->needs(mqtt);
    // The prefix needs --mqtt-discovery, which itself needs --mqtt.
    monitor
        ->add_option("--mqtt-discovery-prefix", args.monitor.discoveryPrefix,
                     "Home Assistant's discovery prefix")
        ->check(TopicPrefix())
        ->capture_default_str()
        ->needs(discovery);
}

} // namespace

void AddMonitorCommands(CLI::App& app, int& exitCode) {
    auto* monitor = app.add_subcommand(
        "monitor", "Poll the coordinator as the program does, without windows, until SIGINT or "
                   "SIGTERM; one JSON line per record, per change of a module's state and per "
                   "command");
    // Held to 0..255 so that the unsigned char cast in Monitor keeps the value.
    monitor->add_option("--coordinator", args.coordinator, "Coordinator address")
        ->transform(IntInRange(0, 255))
        ->capture_default_str();
    monitor->add_option("--interval", args.monitor.interval, "Seconds between two polls")
        ->check(RealInRange(0.2, 50.0))
        ->capture_default_str();
    // The default is set before binding, so a given --associations replaces it and the help shows
    // it.
    args.monitor.associations = kDefaultAssociations;
    monitor
        ->add_option("--associations", args.monitor.associations,
                     "Serial-number association file (names and comments of the modules)")
        ->check(PlainText())
        ->check(CLI::Validator(
            [](std::string& path) {
                // The path must be strictly shorter than the SerialAssociatesFilePath array, so
                // that it fits together with a terminating null.
                return path.size() < sizeof SerialAssociatesFilePath ? ""
                                                                     : "at most 260 characters";
            },
            ""))
        ->capture_default_str();
    auto* logDir = monitor
                       ->add_option("--log-dir", args.monitor.logDir,
                                    "Folder of the daily record log (records-YYYY-MM-DD.csv), "
                                    "the program's data folder unless given")
                       ->check(PlainText())
                       ->capture_default_str();
    // With "{false}", giving --no-log sets args.monitor.log to false. It cannot be combined with
    // --log-dir.
    auto* noLog = monitor->add_flag("--no-log{false}", args.monitor.log, "Write no record log")
                      ->excludes(logDir);
    // A dialect only matters for the log, so it is refused together with --no-log.
    monitor
        ->add_option("--csv-dialect", args.csvDialect,
                     "The record log's CSV: excel (',' separated, '.' decimals) or excel-eu "
                     "(';' separated, ',' decimals)")
        ->check(Dialect())
        ->capture_default_str()
        ->excludes(noLog);
    auto* runStore = monitor
                         ->add_option("--run-store", args.monitor.runStore,
                                      "The run store of sampling runs (started over MQTT), "
                                      "shared with the program")
                         ->check(PlainText())
                         ->capture_default_str();
    // Same pattern as --no-log: --no-runs clears args.monitor.runs and excludes --run-store.
    monitor->add_flag("--no-runs{false}", args.monitor.runs, "Carry out no sampling runs")
        ->excludes(runStore);
    AddModelOptions(monitor);
    AddMqttOptions(monitor);
    monitor->callback([&exitCode] {
#ifdef ORLIX_WITHOUT_MQTT
        if (!args.mqtt.empty()) { // told before the link is opened
            std::cerr << "orlix: MQTT is not available in this Windows build\n";
            exitCode = 1;
            return;
        }
#endif
        // Everything above checked only the options; Monitor itself runs inside RunOnLink, with
        // the link open.
        exitCode = RunOnLink("monitor", Monitor);
    });
}
