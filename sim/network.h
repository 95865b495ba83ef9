#pragma once
// The simulated instruments: a KTR218 coordinator with its pump modules and any number
// of generic Orlix instruments, answering decoded requests.

#include "codec.h"

#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace sim {

inline constexpr int kCoordinatorAddress = 40;
inline constexpr int kCoordinatorType = 0x01D8;
inline constexpr std::size_t kFifoCapacity = 65535;
inline constexpr std::size_t kRecordLength = 188;

// Statuses the simulated instruments answer with.
enum Status {
    StatusOk = 0,
    StatusBadField = 0x01,     // request fields of the wrong length or not hex
    StatusUnknownCode = 0x02,  // command the instrument does not know
    StatusFifoEmpty = 0x04,    // 0x82 with no record waiting
    StatusUnknownModule = 0x07 // 0x83/0x86 for a module address nobody has
};

struct Module {
    uint64_t identity = 0;
    uint16_t address = 0;
    double level = 0; // percent
    bool pumpOn = true;
    float setPoint = 0; // ml/s
    double flow = 0;    // follows the set-point while the pump is on
    double temperature = 0;
    double battery = 0;
    uint16_t sequence = 0;
    double drift = 0; // how far below its set-point the flow settles (a share of it)
};

// The module's serial number as the program shows it: the identity's four most significant
// bytes in reverse order (record characters 10-11, 8-9, 6-7, 4-5).
std::string serialText(const Module& m);

struct Instrument {
    int address = 0;
    int typeCode = 0;
    int version = 0x0100;
    std::string serial; // 8 characters
    float basicValue = 0;
    std::string dateTime; // 17 characters once written; empty: the host clock
    bool coordinator = false;
};

struct NetworkConfig {
    int modules = 5;
    int coordinatorType = kCoordinatorType;
    std::vector<std::pair<int, int>> instruments; // address, type code
    uint64_t seed = 218;
    bool deterministic = false;
    int driftModule = -1;   // index of the module whose flow drifts off its set-point
    int silentModule = -1;  // index of the module that stops reporting...
    double silentAfter = 0; // ...this many seconds after the start
};

class Network {
  public:
    void setUp(const NetworkConfig& config);
    // One record per module into the FIFO (none once it is full).
    void report();
    void prefill(std::size_t records);
    // Whether an instrument takes the request; when none does, nobody answers.
    bool takes(const Request& req) { return target(req) != nullptr; }
    bool hasInstrument(int address) { return find(address) != nullptr; }
    // Carries out a request that an instrument takes; fields only with status 0.
    void answer(const Request& req, int* status, std::string* fields);

    std::size_t fifoSize() const { return fifo_.size(); }
    const std::vector<Module>& modules() const { return modules_; }

  private:
    Instrument* find(int address);
    Instrument* target(const Request& req);
    Module* findModule(uint16_t address);
    void step(Module& m);
    std::string record(const Module& m);
    std::string randomHex(int digits);
    double uniform(); // [0, 1)
    int answerGeneric(Instrument& ins, const Request& req, std::string* fields);
    int answerCoordinator(const Request& req, std::string* fields);
    std::string clockText(const Instrument& ins) const;

    std::vector<Instrument> instruments_;
    std::vector<Module> modules_;
    std::deque<std::string> fifo_;
    uint64_t llong_[2] = {0, 0}; // the 64-bit values A and B
    std::mt19937_64 rng_;
    bool deterministic_ = false;
    std::size_t nextModule_ = 0;
    int driftModule_ = -1;
    int silentModule_ = -1;
    double silentAt_ = 0; // steady-clock seconds
};

} // namespace sim
