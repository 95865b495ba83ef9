#pragma once
// A real Mosquitto broker on a free loopback port, started for a test, and an MQTT client
// that keeps every message it receives.
//
//   MosquittoBroker broker;                       // its configuration in a temporary folder
//   ASSERT_TRUE(broker.ok()) << broker.error();
//   MqttProbe probe(broker.port());               // subscribed to "#"
//   ASSERT_TRUE(probe.waitFor([&] { return probe.last("a/b") == "x"; }, 10.0));
//   broker.restart();                             // same port, retained messages gone
//
// Header only: test programs that do not link libmosquitto include none of it.
#include "support/fd_helpers.h"
#include "support/mosquitto_config.h"
#include "support/program.h"
#include "support/temp_prefix.h"

#include <mosquitto.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The files of a TLS listener.
struct BrokerTls {
    std::string cafile, certfile, keyfile;
};

class MosquittoBroker {
  public:
    // users: name -> password; with any, anonymous clients are refused. With tls files, a
    // second listener (tlsPort()) speaks TLS. moreConfig: further lines (another listener).
    explicit MosquittoBroker(std::map<std::string, std::string> users = {},
                             const BrokerTls& tls = {}, const std::string& moreConfig = "")
        : port_(FreeLoopbackPort()) {
        std::string config = MosquittoConfig(port_) + "log_dest stderr\n" + moreConfig;
        if (!tls.cafile.empty()) {
            tlsPort_ = FreeLoopbackPort();
            config += "listener " + std::to_string(tlsPort_) + " 127.0.0.1\ncafile " + tls.cafile +
                      "\ncertfile " + tls.certfile + "\nkeyfile " + tls.keyfile + "\n";
        }
        if (users.empty())
            config += "allow_anonymous true\n";
        else
            config += "allow_anonymous false\npassword_file " + dir_.file("passwd") + "\n";
        for (const auto& [user, password] : users) {
            std::vector<std::string> args{"-b", dir_.file("passwd"), user, password};
            if (user == users.begin()->first) args.insert(args.begin(), "-c");
            Ran made = RunProgram("/usr/bin/mosquitto_passwd", args);
            if (made.status != 0) error_ = "mosquitto_passwd: " + made.err;
        }
        WriteFile(dir_.file("mosquitto.conf"), config);
        if (error_.empty()) start();
    }

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    int port() const { return port_; }
    int tlsPort() const { return tlsPort_; }
    std::string log() const { return program_ ? program_->err() : ""; }

    // Starts the broker (again) on its port; false when it does not listen within 10 s.
    bool start() {
        program_ = std::make_unique<Program>(
            MosquittoBinary(), std::vector<std::string>{"-c", dir_.file("mosquitto.conf")});
        if (!program_->started()) return error_ = program_->error(), false;
        auto listening = [&] { return Accepts(port_) && (!tlsPort_ || Accepts(tlsPort_)); };
        if (!WaitFor([&] { return listening() || !program_->running(); }, 10.0) ||
            !program_->running())
            return error_ = "mosquitto does not listen: " + program_->err(), false;
        error_.clear();
        return true;
    }
    void stop() {
        if (program_) program_->stop();
    }
    bool restart() {
        stop();
        return start();
    }

  private:
    TempDir dir_;
    int port_;
    int tlsPort_ = 0;
    std::string error_;
    std::unique_ptr<Program> program_;
};

// One message as the probe received it.
struct MqttSeen {
    std::string topic, payload;
    bool retained;
};

// An MQTT client on its own network thread, subscribed to a filter, keeping every message.
class MqttProbe {
  public:
    MqttProbe(int port, const std::string& filter = "#", const std::string& user = "",
              const std::string& password = "") {
        mosquitto_lib_init();
        mosq_ = mosquitto_new(nullptr, true, this);
        if (!user.empty()) mosquitto_username_pw_set(mosq_, user.c_str(), password.c_str());
        mosquitto_connect_callback_set(mosq_, [](mosquitto* m, void* self, int rc) {
            if (rc == 0)
                mosquitto_subscribe(m, nullptr, static_cast<MqttProbe*>(self)->filter_.c_str(), 1);
        });
        mosquitto_subscribe_callback_set(mosq_, [](mosquitto*, void* self, int, int, const int*) {
            static_cast<MqttProbe*>(self)->subscribed_ = true;
        });
        mosquitto_message_callback_set(mosq_,
                                       [](mosquitto*, void* self, const mosquitto_message* m) {
                                           static_cast<MqttProbe*>(self)->keep(m);
                                       });
        filter_ = filter;
        connected_ = mosquitto_connect(mosq_, "127.0.0.1", port, 30) == MOSQ_ERR_SUCCESS &&
                     mosquitto_loop_start(mosq_) == MOSQ_ERR_SUCCESS;
    }
    ~MqttProbe() {
        mosquitto_disconnect(mosq_);
        mosquitto_loop_stop(mosq_, false);
        mosquitto_destroy(mosq_);
    }
    MqttProbe(const MqttProbe&) = delete;
    MqttProbe& operator=(const MqttProbe&) = delete;

    // Connected and subscribed (waits up to boundSeconds for the subscription).
    bool ready(double boundSeconds = 10.0) {
        return connected_ && WaitFor([&] { return subscribed_.load(); }, boundSeconds);
    }
    bool publish(const std::string& topic, const std::string& payload, bool retain = false) {
        return mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                                 payload.data(), 1, retain) == MOSQ_ERR_SUCCESS;
    }
    std::vector<MqttSeen> seen() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    // The payloads received on a topic, oldest first.
    std::vector<std::string> on(const std::string& topic) const {
        std::vector<std::string> out;
        for (const MqttSeen& m : seen())
            if (m.topic == topic) out.push_back(m.payload);
        return out;
    }
    std::string last(const std::string& topic) const {
        std::vector<std::string> all = on(topic);
        return all.empty() ? "" : all.back();
    }
    // Whether the first message on the topic came as a retained one.
    bool firstRetained(const std::string& topic) const {
        for (const MqttSeen& m : seen())
            if (m.topic == topic) return m.retained;
        return false;
    }

  private:
    void keep(const mosquitto_message* m) {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back(MqttSeen{m->topic,
                                 std::string(static_cast<const char*>(m->payload),
                                             static_cast<std::size_t>(m->payloadlen)),
                                 m->retain});
    }

    mosquitto* mosq_ = nullptr;
    std::string filter_;
    bool connected_ = false;
    std::atomic<bool> subscribed_{false};
    mutable std::mutex mutex_;
    std::vector<MqttSeen> seen_;
};
