/*
 * Answers the simulator's service commands for each instrument address. Text-frame codes
 * 0x0C..0x13 go through answer, and binary frames decoded by parseBinaryRequest go through
 * answerBinary. Each address gets a State on first use, holding its 64 KiB of I/O cells, its
 * password flag, its subordinate-device count and its loader buffer. The FLASH image is a single
 * one shared by all addresses. configure has to run before the first state is made, because a
 * state copies its subordinate count only when it is created. Loader commands go open (0x10), then
 * fill (0x12) any number of times, then commit (0x13), and each commit rewrites the dump file.
 */
#include "services.h"

#include <CLI/CLI.hpp>

#include <cstdio>

namespace sim {

namespace {

// The inclusive range of binary command codes; parseBinaryRequest rejects any other second byte.
constexpr int kCodeFirstBinary = 0x44;
constexpr int kCodeLastBinary = 0x48;
// Length byte of a bare acknowledgement: that answer is the address plus this byte, two bytes in
// all, so 0x80 + 2.
constexpr char kAckLength = static_cast<char>(0x82);

// The size check comes first, so substr never throws and a short text reads as a failed parse.
bool hexAt(const std::string& text, std::size_t at, std::size_t n, uint64_t* v) {
    return text.size() >= at + n && parseHex(std::string_view(text).substr(at, n), v);
}

// "ADDR:COUNT", both decimal or 0x hex.
bool parseAddressCount(const std::string& text, int* address, int* count) {
    auto colon = text.find(':');
    if (colon == std::string::npos) return false;
    try {
        // Base 0 lets stoi take a 0x prefix, and used must cover the whole part, so trailing text
        // such as "5x" fails.
        std::size_t used = 0;
        std::string a = text.substr(0, colon), c = text.substr(colon + 1);
        *address = std::stoi(a, &used, 0);
        if (used != a.size()) return false;
        *count = std::stoi(c, &used, 0);
        // Both ranges are checked together: "0x10:3" gives address 16 and count 3, while "0:3" and
        // "1:256" fail.
        return used == c.size() && *address >= 1 && *address <= 255 && *count >= 0 && *count <= 255;
    } catch (const std::exception&) {
        // stoi throws on an empty or non-numeric part and on overflow, and each of these counts as
        // a malformed entry.
        return false;
    }
}

// Subordinate device i of an instrument: made-up but stable values.
std::string subdeviceFields(int address, int index) {
    // Nine bytes hold the eight characters of SUBaa-bb plus the terminator.
    char text[9];
    std::snprintf(text, sizeof text, "SUB%02X-%02X", address & 0xFF, index & 0xFF);
    // The fields are index+1 in two hex digits, a constant 01, then 0x0100+index and
    // 0x0200+address in four digits each, then the text; index 2 of address 0x10 gives 03, 01,
    // 0102, 0210 and SUB10-02.
    return toHex(static_cast<uint64_t>(index + 1), 2) + toHex(0x01, 2) +
           toHex(static_cast<uint64_t>(0x0100 + index), 4) +
           toHex(static_cast<uint64_t>(0x0200 + address), 4) + text;
}

} // namespace

void AddServiceOptions(CLI::App& app, ServiceOptions& o) {
    app.add_option("--subdevices", o.subdevices,
                   "ADDR:COUNT, instrument ADDR has COUNT subordinate devices; repeatable");
    app.add_option("--restart-code", o.restartCode, "Restart code every instrument reports")
        ->check(CLI::Range(0, 255));
    app.add_option("--flash-dump", o.flashDump,
                   "Write the FLASH image the upgrade loader wrote to FILE after each write "
                   "(raw bytes from address 0, 0xFF where nothing was written)");
    app.add_option("--flash-unit", o.flashUnit, "Bytes per step of the loader's FLASH address")
        ->check(CLI::Range(1, 4096));
    app.add_option("--loader-buffer", o.loaderBuffer, "Bytes in the loader's FLASH buffer")
        ->check(CLI::Range(1, 65536));
}

// *req is cleared first, so a rejected text leaves code -1. The last byte must equal 0x80 plus the
// whole text's size, modulo 256, so a 12-byte text ends in 0x8C. The data is everything between
// the code and the length byte, and it may be empty.
bool parseBinaryRequest(const std::string& text, BinaryRequest* req) {
    *req = BinaryRequest{};
    if (text.size() < 3) return false;
    int code = static_cast<uint8_t>(text[1]);
    int length = static_cast<uint8_t>(text.back());
    if (code < kCodeFirstBinary || code > kCodeLastBinary) return false;
    if (length != ((0x80 + static_cast<int>(text.size())) & 0xFF)) return false;
    req->address = static_cast<uint8_t>(text[0]);
    req->code = code;
    req->data = text.substr(2, text.size() - 3);
    return true;
}

bool Services::configure(const ServiceOptions& options, std::string* error) {
    options_ = options;
    // Entries are applied in order, so a later entry for the same address replaces an earlier one;
    // a bad entry stops the loop with the earlier entries already kept.
    for (const auto& text : options.subdevices) {
        int address = 0, count = 0;
        if (!parseAddressCount(text, &address, &count)) {
            *error = "bad --subdevices " + text + " (ADDR:COUNT, ADDR 1..255, COUNT 0..255)";
            return false;
        }
        subdevices_[address] = count;
    }
    return true;
}

// The subordinate count is copied only when the state is created, so later changes to subdevices_
// don't reach an existing state.
Services::State& Services::state(int address) {
    auto it = states_.find(address);
    if (it != states_.end()) return it->second;
    State& s = states_[address];
    auto sub = subdevices_.find(address);
    s.subdevices = sub == subdevices_.end() ? 0 : sub->second;
    return s;
}

bool Services::answers(int code) {
    return code == 0x0C || (code >= 0x0D && code <= 0x13);
}

// The reply fields are cleared first, so loader commands and errors answer with no fields.
int Services::answer(const Request& req, std::string* fields, bool* raw) {
    State& s = state(req.dest);
    fields->clear();
    *raw = false;
    switch (req.code) {
    case 0x0C:
        *raw = true;
        *fields = "OK";
        return 0;
    case 0x0D:
        *fields = toHex(static_cast<uint64_t>(s.subdevices), 2);
        return 0;
    case 0x0E:
        return subdeviceInfo(req.dest, s, req.fields, fields);
    case 0x0F:
        *fields = toHex(static_cast<uint64_t>(options_.restartCode), 2);
        return 0;
    default:
        // Every other code, 0x10..0x13 among them, goes to the loader.
        return answerLoader(s, req);
    }
}

int Services::subdeviceInfo(int address, const State& s, const std::string& fields,
                            std::string* out) {
    uint64_t index = 0;
    // The field must be exactly two hex digits; 0x01 marks a malformed request.
    if (fields.size() != 2 || !hexAt(fields, 0, 2, &index)) return 0x01;
    if (static_cast<int>(index) >= s.subdevices) return StatusOutOfRange;
    *out = subdeviceFields(address, static_cast<int>(index));
    return 0;
}

int Services::answerLoader(State& s, const Request& req) {
    switch (req.code) {
    case 0x10:
        s.loaderOpen = true;
        // Opening, even when already open, discards anything buffered: the buffer becomes
        // loaderBuffer bytes of 0xFF with no byte marked filled.
        s.buffer.assign(static_cast<std::size_t>(options_.loaderBuffer), 0xFF);
        s.filled.assign(s.buffer.size(), false);
        return 0;
    case 0x11:
        // Closing keeps the buffer; only reopening clears it.
        s.loaderOpen = false;
        return 0;
    case 0x12:
        return fillBuffer(s, req.fields);
    case 0x13:
        return commitBuffer(s, req.fields);
    }
    // Codes the loader doesn't know get status 0x02.
    return 0x02;
}

// offset hex4 | count hex2 | count bytes hex2
int Services::fillBuffer(State& s, const std::string& fields) {
    uint64_t offset = 0, count = 0;
    // The format is checked before the state, so a malformed request gets 0x01 even when the
    // loader is closed, then come 0x05 and 0x06. Fields "0010", "02", "AABB" make ten characters,
    // which is 6 + 2*2.
    if (!hexAt(fields, 0, 4, &offset) || !hexAt(fields, 4, 2, &count) ||
        fields.size() != 6 + 2 * count)
        return 0x01;
    if (!s.loaderOpen) return StatusLoaderClosed;
    // With the default 256-byte buffer, offset 0xFE with count 3 reaches 0x101 and is refused,
    // while offset 0xFD is accepted.
    if (offset + count > s.buffer.size()) return StatusOutOfRange;
    for (std::size_t i = 0; i < count; ++i) {
        uint64_t byte = 0;
        if (!hexAt(fields, 6 + 2 * i, 2, &byte)) return 0x01;
        s.buffer[offset + i] = static_cast<uint8_t>(byte);
        s.filled[offset + i] = true;
    }
    return 0;
}

// FLASH address hex4, in units of --flash-unit bytes. Only the buffer bytes that were filled
// are written; the buffer is empty again afterwards.
int Services::commitBuffer(State& s, const std::string& fields) {
    uint64_t address = 0;
    if (fields.size() != 4 || !hexAt(fields, 0, 4, &address)) return 0x01;
    if (!s.loaderOpen) return StatusLoaderClosed;
    // The address counts in flashUnit steps, so address 0x0010 with unit 4 puts buffer byte 3 at
    // FLASH byte 67.
    std::size_t base =
        static_cast<std::size_t>(address) * static_cast<std::size_t>(options_.flashUnit);
    for (std::size_t i = 0; i < s.buffer.size(); ++i) {
        if (!s.filled[i]) continue;
        // The image grows as needed and any gaps are left 0xFF, like unwritten FLASH.
        if (flash_.size() <= base + i) flash_.resize(base + i + 1, 0xFF);
        flash_[base + i] = s.buffer[i];
    }
    // The loader stays open after a commit, ready for the next fill.
    s.buffer.assign(s.buffer.size(), 0xFF);
    s.filled.assign(s.buffer.size(), false);
    dumpFlash();
    return 0;
}

void Services::dumpFlash() {
    // With no dump file named, nothing is written; otherwise the whole image replaces the file
    // each time, and a file that can't be opened is passed over.
    if (options_.flashDump.empty()) return;
    std::FILE* f = std::fopen(options_.flashDump.c_str(), "wb");
    if (f == nullptr) return;
    std::fwrite(flash_.data(), 1, flash_.size(), f);
    std::fclose(f);
}

std::optional<std::string> Services::answerBinary(const BinaryRequest& req) {
    State& s = state(req.address);
    // The acknowledgement is the address followed by 0x82.
    const std::string ack = {static_cast<char>(req.address), kAckLength};
    switch (req.code) {
    case 0x44:
        // Any nine data bytes count as the password; their content isn't compared.
        if (req.data.size() != 9) return std::nullopt;
        s.passwordGiven = true;
        return ack;
    case 0x45:
        s.passwordGiven = false;
        return ack;
    case 0x46:
        return readCells(s, req);
    case 0x47:
        return writeCells(s, req);
    case 0x48:
        return ack;
    }
    return std::nullopt;
}

// start hex4 | count hex2; the answer carries the cells as hex2 (cells wrap at 0xFFFF).
std::optional<std::string> Services::readCells(State& s, const BinaryRequest& req) {
    uint64_t start = 0, count = 0;
    // Exactly six data characters and a nonzero count are required.
    if (req.data.size() != 6 || !hexAt(req.data, 0, 4, &start) || !hexAt(req.data, 4, 2, &count) ||
        count == 0)
        return std::nullopt;
    std::string answer(1, static_cast<char>(req.address));
    // Indices wrap, so start 0xFFFF with count 2 reads cell 0xFFFF and then cell 0.
    for (uint64_t i = 0; i < count; ++i)
        answer += toHex(s.cells[(start + i) & 0xFFFF], 2);
    // The length byte follows the request's own rule of 0x80 plus the answer's size: count 3 gives
    // 1 + 6 + 1 = 8 bytes, so 0x88.
    answer += static_cast<char>((0x82 + 2 * count) & 0xFF);
    return answer;
}

// start hex4 | count hex2 | count values hex2
std::optional<std::string> Services::writeCells(State& s, const BinaryRequest& req) {
    uint64_t start = 0, count = 0;
    // The size check comes after count is parsed, because it depends on count.
    if (!hexAt(req.data, 0, 4, &start) || !hexAt(req.data, 4, 2, &count) || count == 0 ||
        req.data.size() != 6 + 2 * count)
        return std::nullopt;
    // All values are parsed before any cell changes, so a bad digit leaves the cells as they were.
    std::vector<uint8_t> values;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t v = 0;
        if (!hexAt(req.data, 6 + 2 * i, 2, &v)) return std::nullopt;
        values.push_back(static_cast<uint8_t>(v));
    }
    for (uint64_t i = 0; i < count; ++i)
        s.cells[(start + i) & 0xFFFF] = values[i];
    return std::string{static_cast<char>(req.address), kAckLength};
}

} // namespace sim
