#pragma once
// `orlix monitor`: the program's polling without its windows, on the open link. Every
// interval it drains the coordinator's queue (pumps/poller.h) and keeps each module's state
// (pumps/station.h: the modules, their names, their model and the daily record log, as the
// program keeps them); it prints one JSON line per record, per change of a module's state, per
// command, per change of the record log's health and per change of what the poll finds at
// the coordinator's address ("no coordinator", "not a KTR218", and back) on standard output,
// and with an MQTT broker publishes them there (mqtt_bridge.h). It ends with status 0 when
// its standard output is closed (a reader that went away).
//
// Commands from MQTT are run one between two exchanges of the polling, and the time they
// take is not held against the modules: none turns stale because commands held the poll up.
//
// Sampling runs (pumps/run_service.h) are started and stopped over MQTT (cli/run_json.h: the
// retained <module>/run state, commands on <module>/run/set answered on .../run/set/result),
// carried out by the same engine as the program's, and kept in the shared run store; each
// change of a run is a JSON line of type "run".
//
// The coordinator's topics and lines are named by its serial number (command 0x06, as the
// program's main screen shows it), read before the first poll: the identification (0x03)
// gives only the type code, the same for every coordinator.

#include "cli/mqtt_bridge.h"
#include "pumps/model.h"
#include "pumps/record_log.h"
#include "pumps/run_store.h"
#include "vexa/sysinfo.h"

#include <string>

struct MonitorOptions {
    double interval = 1.0; // seconds between the starts of two polls
    unsigned char coordinator = 40;
    PumpSettings pumps;
    std::string associations;               // the serial-number association file
    bool log = true;                        // the daily record log, as the program writes it...
    std::string logDir = VEXA_DATA_DIR_NT6; // ...in the program's data folder
    RecordLogDialect csvDialect = RecordLogDialect::Excel;
    bool runs = true; // sampling runs, kept in the run store...
    std::string runStore = RunStore_PathIn(VEXA_DATA_DIR_NT6); // ...in the data folder
    bool mqtt = false;
    MqttSettings broker;
    std::string topicRoot = "ktr218";
    bool discovery = false;
    std::string discoveryPrefix = "homeassistant";
};

// Runs on the open link until SIGINT or SIGTERM, or until standard output is gone: 0; 1 when
// the MQTT settings are refused.
int RunMonitor(const MonitorOptions& options);
