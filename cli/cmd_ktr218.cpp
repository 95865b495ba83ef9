// The KTR218 coordinator's commands: fifo, records, power, setpoint, read-llong, write-llong.
//
// Record, 188 hex characters (positions from 0):
//    4-19  module identity, 64 bits; 10-11 8-9 6-7 4-5 are the serial number text
//   20-23  module network address, low byte first
//   50-51  level, %           58-59  status (bit 0: pump on)
//   66-97  four flow-rate readings (single-precision bits each); their mean is the flow rate
//   98-105 set-point         106-113 auxiliary 1         114-121 auxiliary 2

#include "cli/commands.h"

#include "coordinator/ktr218.h"

#include <nlohmann/json.hpp>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

struct {
    int address = 40;
    int module = 0;
    int state = 0;
    double value = 0;
    std::string selector;
    uint64_t llong = 0;
    bool json = false;
} args;

struct Record {
    uint64_t identity;
    char serial[9];
    unsigned moduleAddress;
    unsigned level;
    unsigned status;
    double flowRate, setPoint, aux1, aux2;
};

bool Hex(const char* text, int at, int digits, uint64_t* value) {
    uint64_t v = 0;
    for (int i = at; i < at + digits; ++i) {
        char c = text[i];
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                       : -1;
        if (d < 0) return false;
        v = (v << 4) | static_cast<uint64_t>(d);
    }
    *value = v;
    return true;
}

bool Real(const char* text, int at, double* value) {
    uint64_t bits;
    if (!Hex(text, at, 8, &bits)) return false;
    uint32_t b = static_cast<uint32_t>(bits);
    float f;
    std::memcpy(&f, &b, sizeof f);
    *value = f;
    return true;
}

bool DecodeRecord(const char* r, Record* out) {
    uint64_t lo, hi, level, status;
    double flow[4];
    if (!Hex(r, 4, 16, &out->identity) || !Hex(r, 20, 2, &lo) || !Hex(r, 22, 2, &hi) ||
        !Hex(r, 50, 2, &level) || !Hex(r, 58, 2, &status))
        return false;
    for (int i = 0; i < 4; ++i)
        if (!Real(r, 66 + 8 * i, &flow[i])) return false;
    if (!Real(r, 98, &out->setPoint) || !Real(r, 106, &out->aux1) || !Real(r, 114, &out->aux2))
        return false;
    const int pairs[4] = {10, 8, 6, 4};
    for (int i = 0; i < 4; ++i) {
        out->serial[2 * i] = r[pairs[i]];
        out->serial[2 * i + 1] = r[pairs[i] + 1];
    }
    out->serial[8] = '\0';
    out->moduleAddress = static_cast<unsigned>(lo | (hi << 8));
    out->level = static_cast<unsigned>(level);
    out->status = static_cast<unsigned>(status);
    out->flowRate = (flow[0] + flow[1] + flow[2] + flow[3]) / 4;
    return true;
}

void PrintRecord(const Record& r) {
    char identity[17];
    std::snprintf(identity, sizeof identity, "%016" PRIX64, r.identity);
    if (args.json) {
        nlohmann::json j = {
            {"identity", identity},   {"serial", r.serial}, {"address", r.moduleAddress},
            {"level", r.level},       {"status", r.status}, {"flowRate", r.flowRate},
            {"setPoint", r.setPoint}, {"aux1", r.aux1},     {"aux2", r.aux2}};
        std::printf("%s\n", j.dump().c_str());
        return;
    }
    std::printf("%s serial=%s address=%u level=%u status=%u flow=%.6g setpoint=%.6g aux1=%.6g "
                "aux2=%.6g\n",
                identity, r.serial, r.moduleAddress, r.level, r.status, r.flowRate, r.setPoint,
                r.aux1, r.aux2);
}

// Fetches records until the coordinator reports none waiting.
int DrainRecords(void) {
    for (;;) {
        int count = 0;
        int result = KTR218_GetSizeOfFIFO(static_cast<unsigned>(args.address), &count);
        if (result != 0 || count == 0) return result;
        for (int i = 0; i < count; ++i) {
            char text[KTR218_RECORD_LEN + 1];
            Record record;
            result = KTR218_GetRecord(static_cast<unsigned>(args.address), text);
            if (result != 0) return result;
            if (!DecodeRecord(text, &record)) {
                std::cerr << "orlix: records: a record does not decode: " << text << "\n";
                return 3;
            }
            PrintRecord(record);
            std::fflush(stdout);
        }
    }
}

void AddCoordinator(CLI::App* command, bool optional) {
    auto* option = command->add_option("ADDR", args.address, "Coordinator address (default 40)")
                       ->check(CLI::Range(0, 255));
    if (!optional) option->required();
}

void AddModule(CLI::App* command) {
    command->add_option("MODULE", args.module, "Module network address 0..65535")
        ->required()
        ->check(CLI::Range(0, 65535));
}

void AddSelector(CLI::App* command) {
    command->add_option("SELECTOR", args.selector, "A or B")
        ->required()
        ->check(CLI::IsMember({"A", "B"}));
}

} // namespace

void AddCoordinatorCommands(CLI::App& app, int& exitCode) {
    auto* fifo = app.add_subcommand("fifo", "Number of records waiting in the coordinator");
    AddCoordinator(fifo, true);
    fifo->callback([&exitCode] {
        exitCode = RunOnLink("fifo", [] {
            int count = 0;
            int result = KTR218_GetSizeOfFIFO(static_cast<unsigned>(args.address), &count);
            if (result == 0) std::printf("%d\n", count);
            return result;
        });
    });

    auto* records = app.add_subcommand(
        "records", "Fetch every waiting record, one decoded line each: identity, serial, "
                   "address, level, status, flow rate, set-point, aux 1, aux 2");
    AddCoordinator(records, true);
    records->add_flag("--json", args.json, "One JSON object per line");
    records->callback([&exitCode] { exitCode = RunOnLink("records", DrainRecords); });

    auto* power = app.add_subcommand("power", "Switch a module's pump off (0) or on (1)");
    AddCoordinator(power, false);
    AddModule(power);
    power->add_option("STATE", args.state, "0 or 1")->required()->check(CLI::Range(0, 1));
    power->callback([&exitCode] {
        exitCode = RunOnLink("power", [] {
            return KTR218_SendSetPowerOnOff(static_cast<unsigned>(args.address), args.module,
                                            args.state ? '1' : '0');
        });
    });

    auto* setpoint = app.add_subcommand("setpoint", "Set a module's flow-rate set-point");
    AddCoordinator(setpoint, false);
    AddModule(setpoint);
    setpoint->add_option("VALUE", args.value, "Set-point (sent in single precision)")->required();
    setpoint->callback([&exitCode] {
        exitCode = RunOnLink("setpoint", [] {
            return KTR218_SendSetPointDouble(static_cast<unsigned>(args.address), args.module,
                                             args.value);
        });
    });

    auto* readLLong = app.add_subcommand("read-llong", "Read 64-bit value A or B (16 hex digits)");
    AddCoordinator(readLLong, false);
    AddSelector(readLLong);
    readLLong->callback([&exitCode] {
        exitCode = RunOnLink("read-llong", [] {
            uint64_t value = 0;
            int result =
                KTR218_RdLLong(static_cast<unsigned>(args.address), args.selector[0], &value);
            if (result == 0) std::printf("%016" PRIX64 "\n", value);
            return result;
        });
    });

    auto* writeLLong = app.add_subcommand("write-llong", "Write 64-bit value A or B");
    AddCoordinator(writeLLong, false);
    AddSelector(writeLLong);
    writeLLong->add_option("VALUE", args.llong, "Unsigned 64-bit number (decimal or 0x hex)")
        ->required();
    writeLLong->callback([&exitCode] {
        exitCode = RunOnLink("write-llong", [] {
            return KTR218_WrLLong(static_cast<unsigned>(args.address), args.selector[0],
                                  args.llong);
        });
    });
}
