// Parameter commands of any Orlix instrument: address, basic value, serial number, date and
// time. Pod = read, Zap = write; each is one text-frame exchange with the fields below.
//
//   code  request           reply
//   01    -                 address hex2        (always sent to address 0)
//   02    new address hex2  -
//   04    -                 basic value hex8    (single-precision bits)
//   05    value hex8        -
//   06    -                 serial number text8
//   07    serial text8      -
//   09    -                 date and time text17
//   0A    date/time text17  -

#include "orlix/services/params.h"

#include "orlix/services/command.h"

namespace {

enum { kSerialChars = 8, kDateTimeChars = 17 };

int Read(unsigned char address, int code, const OrlixField& reply) {
    return Orlix_Rozkaz(address, code, {}, {reply});
}

int Write(unsigned char address, int code, const OrlixField& request) {
    return Orlix_Rozkaz(address, code, {request}, {});
}

} // namespace

// Pod nr id: read the address of the one instrument on the line (it answers as address 0).
int Orlix_PodNrId(unsigned char* address) {
    return Read(0, 0x01, {ORLIX_FIELD_HEX2, 0, nullptr, address});
}

// Zap nr id: write the address.
int Orlix_ZapNrId(unsigned char currentAddress, unsigned char newAddress) {
    if (newAddress == currentAddress) return ORLIX_BAD_ARGUMENT;
    return Write(currentAddress, 0x02, {ORLIX_FIELD_HEX2, 0, &newAddress, nullptr});
}

// Pod wart podstawowa: read the basic value.
int Orlix_PodWartPodstawowa(unsigned char address, double* value) {
    return Read(address, 0x04, {ORLIX_FIELD_REAL, 0, nullptr, value});
}

// Zap wart podstawowa: write the basic value (rounded to single precision).
int Orlix_ZapWartPodstawowa(unsigned char address, double value) {
    return Write(address, 0x05, {ORLIX_FIELD_REAL, 0, &value, nullptr});
}

// Pod numer seryjny: read the serial number.
int Orlix_PodNumerSeryjny(unsigned char address, char* serial) {
    return Read(address, 0x06, {ORLIX_FIELD_TEXT, kSerialChars, nullptr, serial});
}

// Zap numer seryjny: write the serial number (exactly 8 characters go out).
int Orlix_ZapNumerSeryjny(unsigned char address, const char* serial) {
    return Write(address, 0x07, {ORLIX_FIELD_TEXT, kSerialChars, serial, nullptr});
}

// Pod czas date: read the date and time, in the instrument's own 17-character layout.
int Orlix_PodCzasDate(unsigned char address, char* dateTime) {
    return Read(address, 0x09, {ORLIX_FIELD_TEXT, kDateTimeChars, nullptr, dateTime});
}

// Zap czas date: write the date and time (exactly 17 characters go out).
int Orlix_ZapCzasDate(unsigned char address, const char* dateTime) {
    return Write(address, 0x0A, {ORLIX_FIELD_TEXT, kDateTimeChars, dateTime, nullptr});
}
