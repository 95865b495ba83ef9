/*
 * Simulates the instrument network behind the line. setUp builds a coordinator, any configured
 * generic instruments and the pump modules from a seeded 64-bit Mersenne Twister. report and
 * prefill then step the modules in turn and queue each one's 188-character hex record in a FIFO.
 * answer routes a decoded request through target to answerCoordinator or answerGeneric. The FIFO,
 * the modules and the generator are shared state: records are drained by 0x82, and changes made by
 * 0x83 and 0x86 show up in later records. setUp must run before anything else.
 */
#include "network.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

namespace sim {

namespace {

// Field lengths of the requests that carry fields.
constexpr std::size_t kModuleAddressChars = 4;
constexpr std::size_t kLLongChars = 16;

bool fieldHex(std::string_view fields, std::size_t at, std::size_t n, uint64_t* v) {
    // The length check comes first, so a short field fails here instead of reaching substr with a
    // start past the end.
    return fields.size() >= at + n && parseHex(fields.substr(at, n), v);
}

std::string floatHex(double value) {
    // The value is narrowed to single precision before its bits are taken, giving eight hex digits
    // per float in a record.
    return toHex(floatBits(static_cast<float>(value)), 8);
}

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The drifting module's flow falls 1 % of its set-point further behind per report, to 25 %.
constexpr double kDriftStep = 0.01;
constexpr double kDriftMax = 0.25;

} // namespace

std::string serialText(const Module& m) {
    std::string id = toHex(m.identity, 16);
    // Example: identity 0x0011223344556677 prints as "0011223344556677"; its first four pairs
    // reversed give "33221100".
    return id.substr(6, 2) + id.substr(4, 2) + id.substr(2, 2) + id.substr(0, 2);
}

double Network::uniform() {
    // The top 53 bits fill a double's mantissa exactly, so 2^-53 scaling keeps the result below 1.
    return static_cast<double>(rng_() >> 11) * 0x1p-53;
}

std::string Network::randomHex(int digits) {
    std::string out;
    // Whole 16-digit draws are trimmed afterwards: 22 digits take two draws and keep 22 of the 32.
    while (static_cast<int>(out.size()) < digits)
        out += toHex(rng_(), 16);
    out.resize(static_cast<std::size_t>(digits));
    return out;
}

void Network::setUp(const NetworkConfig& config) {
    // The set-up values (identities, addresses, start values) always come from the seed,
    // so the same modules report on every run; the later changes only when deterministic.
    rng_.seed(config.seed);
    deterministic_ = config.deterministic;
    instruments_.clear();
    modules_.clear();
    fifo_.clear();
    nextModule_ = 0;
    driftModule_ = config.driftModule;
    silentModule_ = config.silentModule;
    // This deadline comes from the real clock, even in deterministic runs.
    silentAt_ = steadySeconds() + config.silentAfter;

    // The coordinator is pushed first, so target's address-0 case always picks it.
    Instrument coordinator;
    coordinator.address = kCoordinatorAddress;
    coordinator.typeCode = config.coordinatorType;
    coordinator.version = 0x0101;
    coordinator.serial = "KTR21801";
    coordinator.basicValue = 1.0f;
    coordinator.coordinator = true;
    instruments_.push_back(coordinator);
    for (auto [address, type] : config.instruments) {
        Instrument ins;
        ins.address = address;
        ins.typeCode = type;
        ins.serial =
            "OX" + toHex(static_cast<uint64_t>(type), 4) + toHex(static_cast<uint64_t>(address), 2);
        // Rounding to tenths: a draw of 0.12345 gives 123.45, then 123, then 12.3, so values lie
        // in 0.0 to 100.0.
        ins.basicValue = static_cast<float>(std::round(uniform() * 1000.0) / 10.0);
        instruments_.push_back(ins);
    }

    for (int i = 0; i < config.modules; ++i) {
        Module m;
        do {
            m.identity = rng_();
        } while (std::any_of(modules_.begin(), modules_.end(),
                             [&](const Module& o) { return o.identity == m.identity; }));
        do {
            // Addresses lie in 1 to 0xFFF0, never 0, and are redrawn while another module holds
            // them.
            m.address = static_cast<uint16_t>(1 + rng_() % 0xFFF0);
        } while (findModule(m.address) != nullptr);
        m.level = 40.0 + uniform() * 60.0;
        // floor(u * 31) is 0 to 30, so set-points run from 5.0 to 20.0 in steps of 0.5.
        m.setPoint = static_cast<float>(5.0 + std::floor(uniform() * 31.0) * 0.5); // 5.0 .. 20.0
        m.flow = m.setPoint;
        m.temperature = 20.0 + uniform() * 2.0;
        m.battery = 3.6 + uniform() * 0.2;
        modules_.push_back(m);
    }
    // Reseeding only here leaves the set-up values seed-bound while later noise varies per run.
    if (!config.deterministic) rng_.seed(std::random_device{}());
}

Instrument* Network::find(int address) {
    for (auto& ins : instruments_)
        if (ins.address == address) return &ins;
    return nullptr;
}

Module* Network::findModule(uint16_t address) {
    for (auto& m : modules_)
        if (m.address == address) return &m;
    return nullptr;
}

// Slow changes between two reports of a module.
void Network::step(Module& m) {
    // The offset of -0.55 makes a step fall between -1.1 and 0.9, so the level sinks by 0.1 per
    // report on average.
    m.level = std::clamp(m.level + (uniform() - 0.55) * 2.0, 0.0, 100.0);
    // The pointer difference is the module's index; with driftModule_ at -1 no module matches. The
    // drift reaches its cap after 25 reports.
    if (&m - modules_.data() == driftModule_) m.drift = std::min(m.drift + kDriftStep, kDriftMax);
    double target = m.setPoint * (1.0 - m.drift);
    if (m.pumpOn)
        m.flow += (target - m.flow) * 0.6 + (uniform() - 0.5) * 0.02 * m.setPoint;
    else
        m.flow = 0;
    m.temperature = std::clamp(m.temperature + (uniform() - 0.5) * 0.2, 15.0, 30.0);
    m.battery = std::clamp(m.battery - uniform() * 0.001, 3.0, 4.2);
    // The 16-bit counter wraps after 65535.
    ++m.sequence;
}

// 188 hex characters; see the field comments for the positions the program decodes.
std::string Network::record(const Module& m) {
    std::string r;
    r.reserve(kRecordLength);
    r += "01";                                                  // 0-1
    r += toHex(m.sequence & 0xFF, 2);                           // 2-3
    r += toHex(m.identity, 16);                                 // 4-19 identity
    // Example: address 0x1234 is written "3412".
    r += toHex(m.address & 0xFF, 2) + toHex(m.address >> 8, 2); // 20-23 address, low byte first
    r += randomHex(22);                                         // 24-45
    r += randomHex(4);                                          // 46-49
    r += toHex(static_cast<uint64_t>(std::lround(m.level)), 2); // 50-51 level
    r += randomHex(2);                                          // 52-53
    r += "0000";                                                // 54-57
    // 58-59 status: bit 0 the pump; the other bits come and go and mean nothing here
    uint64_t status = (m.pumpOn ? 1u : 0u) | ((rng_() & 3) == 0 ? 0x40u : 0u);
    r += toHex(status, 2);
    r += toHex(m.sequence, 4);  // 60-63
    r += randomHex(2);          // 64-65
    for (int i = 0; i < 4; ++i) // 66-97 four flow readings
        r += floatHex(m.pumpOn ? std::max(0.0, m.flow * (1.0 + (uniform() - 0.5) * 0.01)) : 0.0);
    r += floatHex(m.setPoint);                                  // 98-105
    r += floatHex(m.temperature);                               // 106-113 aux 1
    r += floatHex(m.battery);                                   // 114-121 aux 2
    // The fixed fields fill 122 characters, so 66 random digits complete the record.
    r += randomHex(static_cast<int>(kRecordLength - r.size())); // 122-187
    return r;
}

void Network::report() {
    // One prefill per module lets every module take one turn; a silent module's turn yields no
    // record.
    for (std::size_t i = 0; i < modules_.size(); ++i)
        prefill(1);
}

// Records one module at a time, taking the modules in turn.
void Network::prefill(std::size_t records) {
    for (std::size_t i = 0; i < records && !modules_.empty(); ++i) {
        // With the FIFO full nothing is dropped: the modules simply do not step.
        if (fifo_.size() >= kFifoCapacity) return;
        int index = static_cast<int>(nextModule_);
        Module& m = modules_[nextModule_];
        // The rotation advances before the silence check, so a skipped module's turn still passes.
        nextModule_ = (nextModule_ + 1) % modules_.size();
        // A silent module does not step either, so its sequence stops where it was.
        if (index == silentModule_ && steadySeconds() >= silentAt_) continue; // its turn passes
        step(m);
        fifo_.push_back(record(m));
    }
}

std::string Network::clockText(const Instrument& ins) const {
    if (!ins.dateTime.empty()) return ins.dateTime;
    // A fixed text keeps deterministic runs repeatable.
    if (deterministic_) return "26-12-16 12:34:56";
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%y-%m-%d %H:%M:%S", &tm);
    return text;
}

Instrument* Network::target(const Request& req) {
    // A nonzero destination with no instrument gives null, so nobody answers.
    if (req.dest != 0) return find(req.dest);
    // Only "who is there" goes to address 0; the first instrument answers.
    if (req.code != 0x01 || instruments_.empty()) return nullptr;
    return &instruments_.front();
}

void Network::answer(const Request& req, int* status, std::string* fields) {
    fields->clear();
    *status = StatusUnknownCode;
    Instrument* ins = target(req);
    if (ins == nullptr) return;
    // Other codes sent to the coordinator fall through to answerGeneric, so it answers the generic
    // requests too.
    if (ins->coordinator && req.code >= 0x81 && req.code <= 0x86)
        *status = answerCoordinator(req, fields);
    else
        *status = answerGeneric(*ins, req, fields);
    // A failed request never carries fields, even ones set before the failure.
    if (*status != StatusOk) fields->clear();
}

int Network::answerGeneric(Instrument& ins, const Request& req, std::string* fields) {
    const std::string& f = req.fields;
    uint64_t v = 0;
    switch (req.code) {
    case 0x01:
        *fields = toHex(static_cast<uint64_t>(ins.address), 2);
        return StatusOk;
    case 0x02:
        // Address 0 is refused, and so is an address another instrument already holds; the
        // instrument's own address is accepted.
        if (f.size() != 2 || !parseHex(f, &v) || v == 0) return StatusBadField;
        if (static_cast<int>(v) != ins.address && find(static_cast<int>(v)) != nullptr)
            return StatusBadField;
        ins.address = static_cast<int>(v); // the reply still comes from the old address
        return StatusOk;
    case 0x03:
        *fields = toHex(static_cast<uint64_t>(ins.typeCode), 4);
        return StatusOk;
    case 0x04:
        *fields = toHex(floatBits(ins.basicValue), 8);
        return StatusOk;
    case 0x05:
        if (f.size() != 8 || !parseHex(f, &v)) return StatusBadField;
        // Any bit pattern is stored here, NaN included.
        ins.basicValue = floatFromBits(static_cast<uint32_t>(v));
        return StatusOk;
    case 0x06:
        *fields = ins.serial;
        return StatusOk;
    case 0x07:
        if (f.size() != 8) return StatusBadField;
        // The eight characters are stored as given, with no hex check.
        ins.serial = f;
        return StatusOk;
    case 0x09:
        *fields = clockText(ins);
        return StatusOk;
    case 0x0A:
        if (f.size() != 17) return StatusBadField;
        // Once set, this text replaces the host clock in clockText.
        ins.dateTime = f;
        return StatusOk;
    case 0x0B:
        *fields = toHex(static_cast<uint64_t>(ins.version), 4);
        return StatusOk;
    default:
        return StatusUnknownCode;
    }
}

int Network::answerCoordinator(const Request& req, std::string* fields) {
    const std::string& f = req.fields;
    uint64_t address = 0, v = 0;
    switch (req.code) {
    case 0x81:
        *fields = toHex(fifo_.size(), 4);
        return StatusOk;
    case 0x82:
        if (fifo_.empty()) return StatusFifoEmpty;
        *fields = fifo_.front();
        fifo_.pop_front();
        return StatusOk;
    case 0x83: {
        // module address hex4, then the state as one character, '0' or '1'
        if (f.size() != 5 || !fieldHex(f, 0, kModuleAddressChars, &address)) return StatusBadField;
        if (f[4] != '0' && f[4] != '1') return StatusBadField;
        Module* m = findModule(static_cast<uint16_t>(address));
        if (m == nullptr) return StatusUnknownModule;
        m->pumpOn = f[4] == '1';
        return StatusOk;
    }
    case 0x86: {
        // module address hex4, then the set-point's single-precision bits hex8
        if (f.size() != 12 || !fieldHex(f, 0, kModuleAddressChars, &address) ||
            !fieldHex(f, 4, 8, &v))
            return StatusBadField;
        float value = floatFromBits(static_cast<uint32_t>(v));
        if (!std::isfinite(value)) return StatusBadField;
        Module* m = findModule(static_cast<uint16_t>(address));
        if (m == nullptr) return StatusUnknownModule;
        m->setPoint = value;
        return StatusOk;
    }
    case 0x84:
    case 0x85: {
        // selector hex2 of 'A' or 'B'; 0x85 adds the value as 16 hex digits
        std::size_t want = req.code == 0x84 ? 2 : 2 + kLLongChars;
        if (f.size() != want || !fieldHex(f, 0, 2, &v)) return StatusBadField;
        // The selector is the letter's ASCII code in hex: "41" picks A, "42" picks B.
        if (v != 'A' && v != 'B') return StatusBadField;
        // A reference, so 0x85 writes the stored value in place.
        uint64_t& slot = llong_[v - 'A'];
        if (req.code == 0x84) {
            *fields = toHex(slot, 16);
            return StatusOk;
        }
        uint64_t value = 0;
        if (!fieldHex(f, 2, kLLongChars, &value)) return StatusBadField;
        slot = value;
        return StatusOk;
    }
    default:
        return StatusUnknownCode;
    }
}

} // namespace sim
