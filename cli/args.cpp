// Argument checks and printable instrument text for `orlix`.
#include "cli/args.h"

#include "platform/winpath.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

namespace {

// Checks that text from index `from` to its end holds at least one character and only digits of
// the base: hex digits when base is 16, decimal digits otherwise. An empty tail, such as "+" alone
// or "0x" alone, is refused.
bool AllDigits(const std::string& text, std::size_t from, int base) {
    if (from >= text.size()) return false;
    for (std::size_t i = from; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (base == 16 ? !std::isxdigit(c) : !std::isdigit(c)) return false;
    }
    return true;
}

// A whole decimal integer (optional sign); false on anything else or beyond long long.
bool ParseInteger(const std::string& text, long long* value) {
    // A leading sign is skipped for the digit check, so "+5" and "-5" pass, while "5-", " 5" and
    // "" fail before strtoll ever sees them.
    std::size_t digits = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (!AllDigits(text, digits, 10)) return false;
    // errno must be cleared first because strtoll sets ERANGE on overflow and never resets it;
    // "9223372036854775808" fails here, one beyond the long long maximum.
    errno = 0;
    *value = std::strtoll(text.c_str(), nullptr, 10);
    return errno == 0;
}

bool ParseUInt64(const std::string& text, uint64_t* value) {
    // The size check means "0x" alone is read as decimal and then fails on the 'x'. "0x1F" passes
    // with hex digits from index 2 and yields 31.
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (!AllDigits(text, hex ? 2 : 0, hex ? 16 : 10)) return false;
    errno = 0;
    // The prefix is skipped by hand, so strtoull parses only the digits the check above accepted.
    // A seventeenth significant hex digit overflows and sets ERANGE.
    unsigned long long v = std::strtoull(text.c_str() + (hex ? 2 : 0), nullptr, hex ? 16 : 10);
    *value = v;
    return errno == 0;
}

// A real number written whole; nan and inf are words, not numbers here.
bool ParseReal(const std::string& text, double* value) {
    // strtod would skip leading blanks by itself, so " 1.5" is refused here to keep the whole text
    // as the number.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    errno = 0;
    *value = std::strtod(text.c_str(), &end);
    // Three checks apply: *end being the terminator refuses trailing text such as "1.5x", ERANGE
    // refuses overflow such as "1e999", and isfinite refuses "nan" and "inf", which strtod would
    // accept.
    return *end == '\0' && errno != ERANGE && std::isfinite(*value);
}

std::string Quoted(const std::string& text) {
    return "\"" + Printable(text) + "\"";
}

// Length of the UTF-8 sequence at text[i] that is printable, or 0.
std::size_t PrintableUtf8(const std::string& text, std::size_t i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte fixes the length: 0xC2..0xDF gives two bytes, 0xE0..0xEF three, 0xF0..0xF4
    // four. 0x80..0xC1 give 0, so stray continuation bytes and the overlong 0xC0/0xC1 leads are
    // not printable.
    std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (n == 0 || i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
    // Each guard below narrows the range of the second byte for one lead. For "é" (C3 A9) none
    // applies and 2 is returned.
    unsigned char c1 = static_cast<unsigned char>(text[i + 1]);
    if (c == 0xC2 && c1 < 0xA0) return 0;  // C1 controls U+0080..U+009F
    if (c == 0xE0 && c1 < 0xA0) return 0;  // overlong
    if (c == 0xED && c1 >= 0xA0) return 0; // surrogates
    if (c == 0xF0 && c1 < 0x90) return 0;  // overlong
    if (c == 0xF4 && c1 >= 0x90) return 0; // beyond U+10FFFF
    return n;
}

const char* FileKind(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISFIFO(mode)) return "a pipe";
#ifdef S_ISSOCK
    if (S_ISSOCK(mode)) return "a socket";
#endif
    return "no regular file";
}

std::string TooLarge() {
    return "larger than " + std::to_string(kMaxInputFileBytes / (1024 * 1024)) + " MiB";
}

// Opens host for reading without blocking on a pipe and checks what it is; -1 and *error.
int OpenRegular(const std::string& shown, const std::string& host, std::string* error) {
#ifdef _WIN32
    // Binary: the C run-time would otherwise turn CR LF into LF and stop at a Ctrl+Z byte.
    int fd = open(host.c_str(), O_RDONLY | O_BINARY);
#else
    // O_NONBLOCK keeps open() from waiting for a writer when the path names a FIFO; fstat then
    // refuses it as a pipe.
    int fd = open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
#endif
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        *error = Quoted(shown) + ": cannot be opened";
        if (fd >= 0) close(fd);
        return -1;
    }
    // The size is checked only as the file stands now. ReadInputFile checks it again while
    // reading.
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxInputFileBytes) {
        *error = Quoted(shown) + ": " + (S_ISREG(st.st_mode) ? TooLarge() : FileKind(st.st_mode));
        close(fd);
        return -1;
    }
    return fd;
}

bool HostPathOf(const std::string& path, std::string* host, std::string* error) {
    char mapped[4096];
    // A nonzero result is reported as a path too long for the 4096-byte buffer.
    if (MapWindowsPath(path.c_str(), mapped, sizeof mapped) != 0) {
        *error = Quoted(path) + ": the path is too long";
        return false;
    }
    *host = mapped;
    return true;
}

// A port written as 1 to 5 digits, 1 to 65535.
bool ParsePort(const std::string& text, int* port) {
    long long value = 0;
    // The length and digit checks come first, so "+80", "080000" and "0x50" are refused. The range
    // check then refuses "0" and "65536".
    if (text.empty() || text.size() > 5 || !AllDigits(text, 0, 10) || !ParseInteger(text, &value) ||
        value < 1 || value > 65535)
        return false;
    *port = static_cast<int>(value);
    return true;
}

// An IPv6 address, with a zone (fe80::1%eth0) if given.
bool Ipv6Literal(const std::string& text) {
    std::size_t percent = text.find('%');
    std::string zone = percent == std::string::npos ? "" : text.substr(percent + 1);
    // A zone after '%' must hold 1 to 15 characters of letters, digits, '_', '-' or '.'. Only the
    // part before '%' goes to inet_pton.
    if (percent != std::string::npos && (zone.empty() || zone.size() > 15)) return false;
    for (char c : zone)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.')
            return false;
    in6_addr address;
    return inet_pton(AF_INET6, text.substr(0, percent).c_str(), &address) == 1;
}

// A DNS name (labels of letters, digits, '-' and '_', not starting or ending with '-', an
// optional final dot) or a dotted IPv4 address.
bool HostName(const std::string& text) {
    if (text.find_first_not_of("0123456789.") == std::string::npos) {
        in_addr address;
        return inet_pton(AF_INET, text.c_str(), &address) == 1;
    }
    std::string name = !text.empty() && text.back() == '.' ? text.substr(0, text.size() - 1) : text;
    if (name.empty() || name.size() > 253) return false;
    for (std::size_t from = 0; from <= name.size();) {
        // Each pass reads one label up to the next dot or the end. For "a.b" the labels are "a"
        // (from 0) and "b" (from 2); then from becomes 4 and the loop ends. Empty labels, as in
        // "a..b", fail.
        std::size_t dot = std::min(name.find('.', from), name.size());
        std::string label = name.substr(from, dot - from);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (char c : label)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
        from = dot + 1;
    }
    return true;
}

} // namespace

CLI::Validator IntInRange(long long lo, long long hi) {
    std::string range = std::to_string(lo) + " to " + std::to_string(hi);
    return CLI::Validator(
        [lo, hi, range](std::string& text) -> std::string {
            long long v = 0;
            if (!ParseInteger(text, &v) || v < lo || v > hi)
                return Quoted(text) + " is not a whole number from " + range;
            // Writing the parsed value back turns "010" into "10" and "+5" into "5", so CLI11's
            // later conversion sees plain decimal.
            text = std::to_string(v); // the option's own conversion would read 010 as octal
            return {};
        },
        "INT in [" + range + "]");
}

CLI::Validator UInt64Number() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            uint64_t v = 0;
            if (!ParseUInt64(text, &v))
                return Quoted(text) + " is not an unsigned 64-bit number (0 to "
                                      "18446744073709551615, or 0x and up to 16 hex digits)";
            // Hex input is rewritten as decimal here, so "0xff" reaches the option as "255".
            text = std::to_string(v);
            return {};
        },
        "UINT64");
}

CLI::Validator SingleReal() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            double v = 0;
            // ParseReal already rules out infinities; the FLT_MAX bound also rules out finite
            // doubles such as 1e39 that a float cannot hold.
            if (ParseReal(text, &v) && std::fabs(v) <= FLT_MAX) return {};
            return Quoted(text) + " is not a finite real number within single precision";
        },
        "REAL");
}

CLI::Validator RealInRange(double lo, double hi) {
    char range[64];
    std::snprintf(range, sizeof range, "%g to %g", lo, hi);
    std::string text = range;
    return CLI::Validator(
        [lo, hi, text](std::string& value) -> std::string {
            double v = 0;
            if (ParseReal(value, &v) && v >= lo && v <= hi) return {};
            return Quoted(value) + " is not a real number from " + text;
        },
        "REAL in [" + text + "]");
}

CLI::Validator PlainText() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            for (char c : text)
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                    return Quoted(text) + " holds control characters";
            return {};
        },
        "TEXT");
}

CLI::Validator HostPort(std::size_t maxHost) {
    return CLI::Validator(
        [maxHost](std::string& text) -> std::string {
            auto colon = text.rfind(':');
            long long port = 0;
            // The colon index equals the host's length, so colon > 0 refuses an empty host. With
            // rfind, only the text after the last colon is taken as the port.
            if (colon != std::string::npos && colon > 0 && colon <= maxHost &&
                ParseInteger(text.substr(colon + 1), &port) && port >= 1 && port <= 65535)
                return {};
            return Quoted(text) + " is not HOST:PORT (a port from 1 to 65535, a host of at most " +
                   std::to_string(maxHost) + " characters)";
        },
        "HOST:PORT");
}

bool ParseBrokerAddress(const std::string& text, std::string* host, int* port, std::string* why) {
    *port = 0;
    std::string portText;
    bool hasPort = false;
    if (!text.empty() && text[0] == '[') {
        // A bracketed address: for "[::1]:1883", close is 4, the host is "::1", and the port text
        // starts two past the bracket.
        std::size_t close = text.find(']');
        if (close == std::string::npos) return *why = "no ] after the IPv6 address", false;
        *host = text.substr(1, close - 1);
        hasPort = close + 1 < text.size();
        if (hasPort && text[close + 1] != ':')
            return *why = "only :PORT may follow the ] of an IPv6 address", false;
        if (!Ipv6Literal(*host)) return *why = "no IPv6 address within [ ]", false;
        portText = hasPort ? text.substr(close + 2) : "";
    } else if (std::count(text.begin(), text.end(), ':') > 1) {
        *host = text; // an IPv6 address alone: a port needs the brackets
        if (!Ipv6Literal(*host))
            return *why = "no IPv6 address (with a port, write [ADDRESS]:PORT)", false;
    } else {
        std::size_t colon = text.find(':');
        *host = text.substr(0, colon);
        hasPort = colon != std::string::npos;
        // "host:" sets hasPort with empty port text, which ParsePort below refuses; "host" alone
        // leaves *port at 0.
        portText = hasPort ? text.substr(colon + 1) : "";
        if (!HostName(*host))
            return *why =
                       "no host name of 1 to 253 characters (letters, digits, '-', '_' and dots) "
                       "or IPv4 address",
                   false;
    }
    // This runs for all three forms, so a port never skips the 1..65535 check.
    if (hasPort && !ParsePort(portText, port)) return *why = "no port from 1 to 65535", false;
    return true;
}

void SplitHostPort(const std::string& text, std::string* host, int* port) {
    // The host is split off at the last colon, matching the rfind in HostPort.
    auto colon = text.rfind(':');
    *host = text.substr(0, colon);
    *port = std::atoi(text.c_str() + colon + 1);
}

CLI::Option* AddAddressArg(CLI::App* command, const char* name, int* address) {
    return command->add_option(name, *address, "Instrument address 0..255")
        ->required()
        ->transform(IntInRange(0, 255));
}

bool CheckInputFile(const std::string& path, std::string* hostPath, std::string* error) {
    // The file is only opened and checked, then closed; its content is not read.
    if (!HostPathOf(path, hostPath, error)) return false;
    int fd = OpenRegular(path, *hostPath, error);
    if (fd < 0) return false;
    close(fd);
    return true;
}

CLI::Validator RegularFile() {
    return CLI::Validator(
        [](std::string& path) -> std::string {
            std::string host, error;
            return CheckInputFile(path, &host, &error) ? std::string() : error;
        },
        "FILE");
}

bool ReadInputFile(const std::string& path, std::string* content, std::string* error) {
    std::string host;
    if (!HostPathOf(path, &host, error)) return false;
    int fd = OpenRegular(path, host, error);
    if (fd < 0) return false;
    content->clear();
    char buffer[65536];
    ssize_t n = 0;
    // Reading stops before a block would carry content past kMaxInputFileBytes. A positive n after
    // the loop therefore means the file held more than the size check at open saw.
    while ((n = read(fd, buffer, sizeof buffer)) > 0 &&
           content->size() + static_cast<std::size_t>(n) <= kMaxInputFileBytes)
        content->append(buffer, static_cast<std::size_t>(n));
    close(fd);
    if (n < 0) *error = Quoted(path) + ": cannot be read";
    if (n > 0) *error = Quoted(path) + ": " + TooLarge(); // it grew while being read
    // Success only when read reached end of file (0). An error (negative) or an oversize block
    // (positive) leaves *error set and content partly filled.
    return n == 0;
}

std::string Printable(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Bytes of 0x80 and above are printable only as part of a valid sequence. Below that, only
        // 0x20..0x7E are, apart from the backslash.
        std::size_t n = c >= 0x80 ? PrintableUtf8(text, i) : (c >= 0x20 && c != 0x7F) ? 1 : 0;
        // The backslash is doubled even though it is printable, so an escape such as "\x07", which
        // a BEL byte becomes, cannot be confused with text that already held those four
        // characters.
        if (c == '\\') {
            out += "\\\\";
        } else if (n > 0) {
            out.append(text, i, n);
            i += n;
            continue;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
        ++i;
    }
    return out;
}
