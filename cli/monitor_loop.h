#pragma once
// `orlix monitor`: the program's polling without its windows, on the open link. Every
// interval it drains the coordinator's queue (pumps/poller.h) and keeps each module's state
// (pumps/model.h); it prints one JSON line per record, per change of a module's state and per
// command on standard output, and with an MQTT broker publishes them there (mqtt_bridge.h).
//
// The coordinator's topics and lines are named by its serial number (command 0x06, as the
// program's main screen shows it), read before the first poll: the identification (0x03)
// gives only the type code, the same for every coordinator.

#include "cli/mqtt_bridge.h"
#include "pumps/model.h"

#include <string>

struct MonitorOptions {
    double interval = 1.0; // seconds between the starts of two polls
    unsigned char coordinator = 40;
    PumpSettings pumps;
    std::string associations; // the serial-number association file
    bool mqtt = false;
    MqttSettings broker;
    std::string topicRoot = "ktr218";
    bool discovery = false;
    std::string discoveryPrefix = "homeassistant";
};

// Runs on the open link until SIGINT or SIGTERM: 0; 1 when the MQTT settings are refused.
int RunMonitor(const MonitorOptions& options);
