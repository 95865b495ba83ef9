/*
 * The operator settings file is read, checked and written through one table of keys. Each entry
 * holds a key's range, a function giving a reference to its field, and the comment written above
 * it. Reading starts from the defaults, and ReadKeyFile hands each line to ReadLine with a Reading
 * as context. A key found with a good value replaces the default, and a bad one restores the
 * default and prints one line. The dialect is a name, not a number, so it is read and written
 * outside the table.
 */
#include "pumps/operator_settings.h"

#include "platform/files.h"
#include "platform/keyfile.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

struct Key {
    const char* name;
    double lo, hi;
    // Returning a reference lets one entry both read a value from any OperatorSettings and store
    // one into it.
    double& (*field)(OperatorSettings&);
    const char* comment;
};

// Adding an entry here is enough for the key to be read, checked and written. The three pump
// ranges match those of Pumps_CheckSettings.
const Key kKeys[] = {
    {"StaleAfterSeconds", 1.0, 86400.0,
     [](OperatorSettings& s) -> double& { return s.pumps.staleAfterSeconds; },
     "Seconds without a record after which a module is stale"},
    {"AlarmTolerancePercent", 0.1, 100.0,
     [](OperatorSettings& s) -> double& { return s.pumps.alarmTolerancePercent; },
     "Flow alarm: deviation of the flow from the set-point allowed, in percent"},
    {"AlarmHoldSeconds", 0.0, 86400.0,
     [](OperatorSettings& s) -> double& { return s.pumps.alarmHoldSeconds; },
     "Flow alarm: seconds the deviation must last before the alarm"},
    {"ChartSpanMinutes", 1.0, 120.0,
     [](OperatorSettings& s) -> double& { return s.chartSpanMinutes; },
     "Minutes of flow shown by the chart of a preview screen"},
};

// Passed through ReadKeyFile's void* context so that ReadLine knows the file name for its messages
// and where to store values.
struct Reading {
    const char* path;
    OperatorSettings* out;
};

void Complain(const char* path, const Key& key, TextWord word, double fallback) {
    std::fprintf(stderr,
                 "%s: %s \"%.*s\" is not a number from %g to %g; the default %g "
                 "is used\n",
                 path, key.name, word.length, word.start, key.lo, key.hi, fallback);
}

const char kDialectKey[] = "RecordLogDialect";

void ReadDialect(const KeyLine& line, Reading& r) {
    const char* cursor = line.rest;
    TextWord word = NextWord(&cursor);
    std::string name(word.start, static_cast<size_t>(word.length));
    // An unknown name sets Excel outright, so it also undoes an excel-eu read from an earlier
    // line.
    if (RecordLog_DialectFromName(name.c_str(), &r.out->recordLogDialect) == 0) return;
    r.out->recordLogDialect = RecordLogDialect::Excel;
    std::fprintf(stderr, "%s: %s \"%s\" is neither \"excel\" nor \"excel-eu\"; \"excel\" is used\n",
                 r.path, kDialectKey, name.c_str());
}

void ReadLine(const KeyLine& line, void* context) {
    Reading& r = *static_cast<Reading*>(context);
    // The dialect key matches no table entry, so the loop below passes over it.
    if (KeyIs(line, kDialectKey)) ReadDialect(line, r);
    for (const Key& key : kKeys) {
        if (!KeyIs(line, key.name)) continue;
        const char* cursor = line.rest;
        TextWord word = NextWord(&cursor);
        double value = 0;
        // For example, "#AlarmHoldSeconds 90000" reads as a number but is above 86400, so the
        // field goes back to 30 and a message names the range 0 to 86400.
        if (WordToReal(word, &value) && std::isfinite(value) && value >= key.lo &&
            value <= key.hi) {
            key.field(*r.out) = value;
        } else {
            // A fresh OperatorSettings supplies that one field's default, which also replaces any
            // earlier good value of the same key.
            OperatorSettings defaults;
            key.field(*r.out) = key.field(defaults);
            Complain(r.path, key, word, key.field(defaults));
        }
    }
}

} // namespace

int Pumps_CheckOperatorSettings(const OperatorSettings& in, OperatorSettings* out) {
    // The copy exists because the field accessors take a non-const reference.
    OperatorSettings copy = in;
    if (in.recordLogDialect != RecordLogDialect::Excel &&
        in.recordLogDialect != RecordLogDialect::ExcelEu)
        return -1;
    for (const Key& key : kKeys) {
        double v = key.field(copy);
        if (!std::isfinite(v) || v < key.lo || v > key.hi) return -1;
    }
    *out = in;
    return 0;
}

int Pumps_ReadOperatorSettings(const char* path, OperatorSettings* out) {
    *out = OperatorSettings{};
    Reading r{path, out};
    // Any failure of ReadKeyFile becomes 1, and *out already holds the defaults either way.
    return ReadKeyFile(path, KEY_AFTER_BLANKS, ReadLine, &r) == 0 ? 0 : 1;
}

int Pumps_WriteOperatorSettings(const char* path, const OperatorSettings& settings) {
    OperatorSettings s = settings;
    std::string text = "Operator settings of KTR218user, written by the program; a value out of "
                       "its range is replaced by its default.\n";
    for (const Key& key : kKeys) {
        char line[256];
        // %.10g keeps up to ten significant digits, so a value such as 0.1 reads back unchanged.
        // The "#" before the key makes the line a key line rather than a comment.
        std::snprintf(line, sizeof line, "\n%s (%g - %g):\n#%s %.10g\n", key.comment, key.lo,
                      key.hi, key.name, key.field(s));
        text += line;
    }
    text += std::string("\nRecord log: \"excel\" (comma separated, '.' decimals) or \"excel-eu\" "
                        "(';' separated, ',' decimals):\n#") +
            kDialectKey + " " + RecordLog_DialectName(s.recordLogDialect) + "\n";
    return ReplaceFileContents(path, text.data(), static_cast<int>(text.size()));
}
