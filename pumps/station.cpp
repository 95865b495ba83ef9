/*
 * Serves each incoming record and clock tick by letting the pump model judge it, writing the
 * record and the resulting events to the record log, and handing back what changed. modules_ holds
 * the naming data beside the model's per-module state: adopt appends to it right after model_.add
 * accepts an identity, and module(index) and state(index) are read with the same index. Each
 * onRecord or tick first resets the shared change_ through begin, so the reference it returns is
 * overwritten by the next call. Nothing is written to the log while no folder is set.
 */
#include "pumps/station.h"

#include "platform/text.h"
#include "platform/winpath.h"
#include "vexa/associations.h"

#include <cstdio>

namespace {

// A module without an association is named after the program and its serial text.
const char kUnnamedPrefix[] = "KTR218user SN.:";

} // namespace

std::string Station_PowerText(bool on) {
    return on ? "power on" : "power off";
}

std::string Station_SetPointText(double value) {
    char text[48];
    // %g keeps six significant digits, so 12.5 gives "set-point 12.5" and 1000000 gives "set-point
    // 1e+06".
    std::snprintf(text, sizeof text, "set-point %g", value);
    return text;
}

Station::Station(const PumpSettings& settings) : model_(settings) {
    // Reserving kMaxModules up front means adding up to that many modules never reallocates the
    // vector.
    modules_.reserve(kMaxModules);
    change_.events.reserve(8);
}

void Station::setLogDirectory(const std::string& directory) {
    log_.setDirectory(directory);
    // The directory is handed to the log even when it is empty; an empty one only switches logging
    // off.
    logging_ = !directory.empty();
}

const StationChange& Station::begin() {
    change_.index = -1;
    change_.decoded = false;
    change_.added = false;
    change_.refused = false;
    change_.identity = 0;
    change_.events.clear();
    change_.log = RecordLogNews::None;
    return change_;
}

void Station::name(StationModule& s) const {
    KTR218_MakeSerialText(s.identity, s.serial);
    s.key = s.serial;
    // name runs before the new module is pushed, so this search sees only earlier modules. A
    // serial text already taken gets a hyphen and the identity in 16 hex digits appended, which
    // the 17-byte buffer holds with its terminator.
    if (indexOfKey(s.key) >= 0) {
        char identity[17] = "";
        PutHexDigits(identity, 16, s.identity);
        s.key = s.key + "-" + identity;
    }
    int entry = Vexa_FindIndexForSerialNumber(s.serial);
    s.associated = entry >= 0;
    if (!s.associated) {
        s.name = std::string(kUnnamedPrefix) + s.serial;
        s.comment = "-";
        return;
    }
    char full[257] = "", brief[33] = "";
    Vexa_GetFullCommentFromIndex(entry, full);
    Vexa_GetShortCommentFromIndex(entry, brief);
    s.name = full;
    s.comment = brief;
}

int Station::adopt(uint64_t identity, double now) {
    int index = indexOf(identity);
    // A known identity returns its index without being named again. When the model refuses a new
    // one, -1 comes back and modules_ is left unchanged.
    if (index >= 0) return index;
    index = model_.add(identity, now);
    if (index < 0) return -1;
    StationModule s;
    s.identity = identity;
    name(s);
    modules_.push_back(std::move(s));
    return index;
}

int Station::indexOfKey(const std::string& key) const {
    for (size_t i = 0; i < modules_.size(); ++i)
        if (modules_[i].key == key) return static_cast<int>(i);
    return -1;
}

void Station::takeLogNews() {
    RecordLogNews news = log_.takeNews();
    if (news != RecordLogNews::None) change_.log = news;
}

// The changes of state go into the log after the record that caused them.
void Station::logEvents(double wall) {
    for (const PumpEvent& e : change_.events) {
        int index = indexOf(e.identity);
        // Events for an identity not in the model are skipped.
        if (index < 0) continue;
        StationModule& s = modules_[static_cast<size_t>(index)];
        // alarmWall is stamped even when logging is off, so the front end can still show when the
        // alarm was raised.
        if (e.kind == PumpEventKind::AlarmRaised) s.alarmWall = wall;
        if (logging_) log_.event(e.kind, state(index), s.serial, s.name.c_str(), wall);
    }
}

const StationChange& Station::onRecord(const char* text, double now, double wall) {
    begin();
    KTR218Record record;
    // An undecodable text returns with decoded false and index -1, as begin left them.
    if (KTR218_DecodeRecord(text, &record) != 0) return change_;
    change_.decoded = true;
    change_.identity = record.identity;
    int index = indexOf(record.identity);
    if (index < 0) {
        index = adopt(record.identity, now);
        // added and refused are set only for a module that is new with this record; for a known
        // module both stay false.
        change_.refused = index < 0;
        change_.added = index >= 0;
        if (index < 0) return change_;
    }
    change_.index = index;
    const PumpModule& m = model_.onRecordAt(index, record, now, &change_.events);
    StationModule& s = modules_[static_cast<size_t>(index)];
    s.lastWall = wall;
    if (logging_) log_.record(m, s.serial, s.name.c_str(), wall);
    logEvents(wall);
    // The log's news is taken after the record and its events are written, so it reflects failures
    // from those writes.
    takeLogNews();
    return change_;
}

const StationChange& Station::tick(double now, double wall) {
    begin();
    model_.tick(now, &change_.events);
    logEvents(wall);
    // Only tick syncs the log to disk; onRecord writes without syncing.
    if (logging_) log_.sync();
    takeLogNews();
    return change_;
}

void Station::resetTotals(int index, double wall) {
    if (index < 0 || index >= count()) return;
    char detail[64];
    // The volume is read before the reset so the note shows what was zeroed; 12.3456 L becomes
    // "volume 12.346 L set to 0".
    std::snprintf(detail, sizeof detail, "volume %.3f L set to 0", state(index).volumeLitres);
    model_.resetTotals(modules_[static_cast<size_t>(index)].identity);
    logNote(RecordLogNote::Reset, index, detail, wall);
}

void Station::logNote(RecordLogNote note, int index, const std::string& detail, double wall) {
    if (!logging_) return;
    // Any index out of range, including -1, writes a note about no module, with an empty serial
    // and name.
    if (index < 0 || index >= count()) {
        log_.note(note, nullptr, "", "", detail.c_str(), wall);
    } else {
        const StationModule& s = modules_[static_cast<size_t>(index)];
        log_.note(note, &state(index), s.serial, s.name.c_str(), detail.c_str(), wall);
    }
}

void Station::logCommand(int index, const std::string& command, const std::string& resultText,
                         double wall) {
    logNote(RecordLogNote::Command, index, command + ": " + resultText, wall);
}

std::string Station::logFolder() const {
    const std::string& folder = log_.directory();
    if (!logging_ || folder.empty()) return "";
    char host[1024];
    // When the path cannot be mapped, the folder is returned as it was given.
    return MapWindowsPath(folder.c_str(), host, sizeof host) == 0 ? host : folder;
}

void Station::clear() {
    model_.clear();
    modules_.clear();
    log_.close();
    // begin runs last so a change_ the caller still holds no longer points at a module index that
    // was forgotten.
    begin();
}
