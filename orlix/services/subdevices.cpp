// Subordinate devices, two text-frame commands:
//
//   0D  -             count hex2
//   0E  index hex2    first hex2 | second hex2 | third hex4 | fourth hex4 | text8

#include "orlix/services/subdevices.h"

#include "orlix/services/command.h"

// Reads the count into a local byte first, so *count changes only when the exchange returns 0 and
// count is not null; the value is 0..255 as one hex2 field carries.
int Orlix_PodIleUrzadPodrzed(unsigned char address, int* count) {
    unsigned char value = 0;
    int result = Orlix_Rozkaz(address, 0x0D, {}, {{ORLIX_FIELD_HEX2, 0, nullptr, &value}});
    if (result == 0 && count) *count = value;
    return result;
}

int Orlix_PodIlnfoOUrzadPodrzed(unsigned char address, int index, unsigned char* first,
                                unsigned char* second, int* third, int* fourth, char* text) {
    // Only the low 8 bits of index go out as the hex2 request field, so index 300 is sent as 44
    // (0x2C) and a negative index wraps the same way.
    const unsigned char indexByte = static_cast<unsigned char>(index);
    return Orlix_Rozkaz(address, 0x0E, {{ORLIX_FIELD_HEX2, 0, &indexByte, nullptr}},
                        {
                            {ORLIX_FIELD_HEX2, 0, nullptr, first},
                            {ORLIX_FIELD_HEX2, 0, nullptr, second},
                            {ORLIX_FIELD_HEX4, 0, nullptr, third},
                            {ORLIX_FIELD_HEX4, 0, nullptr, fourth},
                            {ORLIX_FIELD_TEXT, 8, nullptr, text},
                        });
}
