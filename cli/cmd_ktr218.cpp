// The KTR218 coordinator's commands: fifo, records, power, setpoint, read-llong, write-llong.
// Records are decoded by the coordinator's record codec (coordinator/record.h), so what
// `orlix records` prints is what the program shows.

#include "cli/commands.h"

#include "cli/args.h"

#include "coordinator/ktr218.h"
#include "coordinator/record.h"
#include "platform/text.h"

#include <nlohmann/json.hpp>

#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <signal.h>
#include <string>
#include <time.h>

namespace {

struct {
    // The coordinator address 40 is used when fifo or records is given no ADDR.
    int address = 40;
    int module = 0;
    int state = 0;
    double value = 0;
    std::string selector;
    uint64_t llong = 0;
    bool json = false;
    bool follow = false;
} args;

// Set by SIGINT or SIGTERM while `records --follow` runs.
volatile std::sig_atomic_t stopRequested = 0;

// The identity becomes 16 hex digits in a 17-byte buffer that holds the terminator, and the codec
// derives the 8-character serial from the same identity. With --json each record is printed as one
// compact JSON object per line. Otherwise the integer fields are widened to unsigned and the reals
// to double to match the printf conversions.
void PrintRecord(const KTR218Record& r) {
    char identity[17] = "";
    PutHexDigits(identity, 16, r.identity);
    char serial[9];
    KTR218_MakeSerialText(r.identity, serial);
    if (args.json) {
        nlohmann::json j = {
            {"identity", identity},   {"serial", serial},   {"address", r.networkAddress},
            {"level", r.level},       {"status", r.status}, {"flowRate", r.flowRate},
            {"setPoint", r.setPoint}, {"aux1", r.aux1},     {"aux2", r.aux2}};
        std::printf("%s\n", j.dump().c_str());
        return;
    }
    std::printf("%s serial=%s address=%u level=%u status=%u flow=%.6g setpoint=%.6g aux1=%.6g "
                "aux2=%.6g\n",
                identity, serial, unsigned{r.networkAddress}, unsigned{r.level}, unsigned{r.status},
                double{r.flowRate}, double{r.setPoint}, double{r.aux1}, double{r.aux2});
}

// Fetches and prints count records; 0, or the first failure.
int FetchRecords(int count) {
    // The stop flag is checked before each fetch, so a signal mid-batch leaves the rest of the
    // records in the coordinator. A library failure is returned as it is, while a record that does
    // not decode gives 3.
    for (int i = 0; i < count && !stopRequested; ++i) {
        char text[KTR218_RECORD_LEN + 1];
        KTR218Record record;
        int result = KTR218_GetRecord(static_cast<unsigned>(args.address), text);
        if (result != 0) return result;
        if (KTR218_DecodeRecord(text, &record) != 0) {
            std::cerr << "orlix: records: a record does not decode: " << Printable(text) << "\n";
            return 3;
        }
        PrintRecord(record);
        // Flushes after each record so that piped output shows every line as soon as it is
        // fetched.
        std::fflush(stdout);
    }
    return 0;
}

// One poll: how many records wait, then exactly that many.
int Poll(int* count) {
    int result = KTR218_GetSizeOfFIFO(static_cast<unsigned>(args.address), count);
    // FetchRecords is skipped when the count request fails. A count of 0 fetches nothing and
    // returns 0.
    return result != 0 ? result : FetchRecords(*count);
}

// Only sets the flag. The loops notice it at their next check.
void OnStopSignal(int) {
    stopRequested = 1;
}

// Polls again and again until SIGINT or SIGTERM (then 0) or a failed exchange. An empty
// queue is asked again after a tenth of a second; a signal cuts that pause short.
int FollowRecords(void) {
#ifdef _WIN32
    std::signal(SIGINT, OnStopSignal); // Ctrl+C
    std::signal(SIGBREAK, OnStopSignal);
#else
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    // Interrupted calls are resumed where the system allows, and the empty mask blocks no other
    // signal while the handler runs.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
    while (!stopRequested) {
        int count = 0;
        int result = Poll(&count);
        if (result != 0) return result;
        // A pause of 100000000 nanoseconds, one tenth of a second. It is taken only after an empty
        // poll, so a poll that found records is followed at once by another.
        const timespec pause = {0, 100000000};
        if (count == 0 && !stopRequested) nanosleep(&pause, nullptr);
    }
    return 0;
}

// Without --follow, the records waiting when first asked: those that arrive meanwhile are
// left for next time, so a busy network cannot keep the command running.
int FetchWaitingRecords(void) {
    // The count is needed only by Poll, and FollowRecords keeps its own.
    int count = 0;
    return args.follow ? FollowRecords() : Poll(&count);
}

// With optional set, ADDR may be left out and keeps the default of 40. IntInRange limits it to
// 0..255 either way.
void AddCoordinator(CLI::App* command, bool optional) {
    auto* option = command->add_option("ADDR", args.address, "Coordinator address (default 40)")
                       ->transform(IntInRange(0, 255));
    if (!optional) option->required();
}

void AddModule(CLI::App* command) {
    command->add_option("MODULE", args.module, "Module network address 0..65535")
        ->required()
        ->transform(IntInRange(0, 65535));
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
            // The count is printed only on success, and the exchange's result becomes the exit
            // status.
            if (result == 0) std::printf("%d\n", count);
            return result;
        });
    });

    auto* records = app.add_subcommand(
        "records", "Fetch the records waiting now (as many as the count said), one decoded "
                   "line each: identity, serial, address, level, status, flow rate, set-point, "
                   "aux 1, aux 2");
    AddCoordinator(records, true);
    records->add_flag("--json", args.json, "One JSON object per line");
    records->add_flag("--follow", args.follow,
                      "Keep polling for new records until SIGINT or SIGTERM (exit 0) or a "
                      "failed exchange");
    records->callback([&exitCode] { exitCode = RunOnLink("records", FetchWaitingRecords); });

    auto* power = app.add_subcommand("power", "Switch a module's pump off (0) or on (1)");
    AddCoordinator(power, false);
    AddModule(power);
    power->add_option("STATE", args.state, "0 or 1")->required()->transform(IntInRange(0, 1));
    power->callback([&exitCode] {
        exitCode = RunOnLink("power", [] {
            // STATE 0 or 1 is sent as the character '0' or '1'.
            return KTR218_SendSetPowerOnOff(static_cast<unsigned>(args.address), args.module,
                                            args.state ? '1' : '0');
        });
    });

    auto* setpoint = app.add_subcommand("setpoint", "Set a module's flow-rate set-point");
    AddCoordinator(setpoint, false);
    AddModule(setpoint);
    setpoint->add_option("VALUE", args.value, "Set-point (sent in single precision)")
        ->required()
        ->check(SingleReal());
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
            // IsMember leaves the selector as exactly "A" or "B", so its first character is the
            // letter sent.
            int result =
                KTR218_RdLLong(static_cast<unsigned>(args.address), args.selector[0], &value);
            // Zero-padded to 16 uppercase hex digits, so 255 prints as 00000000000000FF.
            if (result == 0) std::printf("%016" PRIX64 "\n", value);
            return result;
        });
    });

    auto* writeLLong = app.add_subcommand("write-llong", "Write 64-bit value A or B");
    AddCoordinator(writeLLong, false);
    AddSelector(writeLLong);
    writeLLong->add_option("VALUE", args.llong, "Unsigned 64-bit number (decimal or 0x hex)")
        ->required()
        ->transform(UInt64Number());
    writeLLong->callback([&exitCode] {
        exitCode = RunOnLink("write-llong", [] {
            // The value was already converted to a number by UInt64Number, whether it was given in
            // decimal or 0x hex.
            return KTR218_WrLLong(static_cast<unsigned>(args.address), args.selector[0],
                                  args.llong);
        });
    });
}
