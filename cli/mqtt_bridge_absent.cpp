// The MQTT bridge of a build without libmosquitto (the Windows build): it refuses its
// settings, so `orlix monitor --mqtt` ends with the reason before anything is polled.
#include "cli/mqtt_bridge.h"

MqttBridge::MqttBridge(MqttSettings settings, int wakeFd)
    : settings_(std::move(settings)), wakeFd_(wakeFd) {}

MqttBridge::~MqttBridge() = default;

bool MqttBridge::configure(std::string* error) {
    if (error) *error = "MQTT is not available in this Windows build";
    return false;
}

bool MqttBridge::start(const std::string&) {
    return false;
}

void MqttBridge::stop(double) {}
void MqttBridge::retain(const std::string&, const std::string&) {}
void MqttBridge::send(const std::string&, const std::string&) {}
void MqttBridge::record(const std::string&) {}

std::vector<MqttCommand> MqttBridge::takeCommands() {
    return {};
}

std::vector<MqttCommand> MqttBridge::takeRefused(std::size_t* unlisted) {
    if (unlisted) *unlisted = 0;
    return {};
}

std::size_t MqttBridge::queued() {
    return 0;
}

std::size_t MqttBridge::queuedBytes() {
    return 0;
}

std::size_t MqttBridge::waiting() {
    return 0;
}
