#pragma once
// What `orlix` takes from its command line and what it prints of an instrument's text.
//
// Every argument is checked while the command line is parsed: a value outside its range
// ends `orlix` with exit 1 and one line naming the argument, before any link is opened.
// Files named on the command line are read only when they are regular files of at most
// kMaxInputFileBytes.

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

// These two write the value back as plain decimal digits, which is what the option then
// converts (CLI11 alone would read 010 as octal): give them with ->transform(), not ->check().
// A whole decimal number from lo to hi ("+", "-" and digits only; no 0x, no exponent).
CLI::Validator IntInRange(long long lo, long long hi);
// An unsigned 64-bit number, decimal or 0x hexadecimal; no sign, nothing beyond 2^64 - 1.
CLI::Validator UInt64Number();
// A real number that survives single precision: finite and at most FLT_MAX in size.
CLI::Validator SingleReal();
// A real number from lo to hi, both included.
CLI::Validator RealInRange(double lo, double hi);
// Plain text: no control characters (they would break the frame or the terminal).
CLI::Validator PlainText();
// HOST:PORT with a port from 1 to 65535 and a host name of at most maxHost characters.
CLI::Validator HostPort(std::size_t maxHost);

// An instrument address 0..255, a required positional.
CLI::Option* AddAddressArg(CLI::App* command, const char* name, int* address);

// An MQTT broker's address: HOST or HOST:PORT (HOST a DNS name or a dotted IPv4 address), an
// IPv6 address alone (::1) or in brackets ([::1], [::1]:1883). *host without brackets, *port
// 0 when none is given. False, and *why, for anything else.
bool ParseBrokerAddress(const std::string& text, std::string* host, int* port, std::string* why);

// Splits HOST:PORT already checked by HostPort.
void SplitHostPort(const std::string& text, std::string* host, int* port);

constexpr long kMaxInputFileBytes = 64L * 1024 * 1024;

// The whole content of a regular file (a Windows path is mapped into the prefix). On
// failure false, and *error says why: missing, a directory, a device, or too large.
bool ReadInputFile(const std::string& path, std::string* content, std::string* error);
// The host path of a regular file of at most kMaxInputFileBytes; false and *error as above.
bool CheckInputFile(const std::string& path, std::string* hostPath, std::string* error);

// A regular file of at most kMaxInputFileBytes, checked without waiting on a pipe; the
// value stays as given.
CLI::Validator RegularFile();

// Text that came from an instrument, safe to print on a terminal: control characters
// (C0, DEL, C1) and bytes that are no UTF-8 are written as \xNN, a backslash as \\.
std::string Printable(const std::string& text);
