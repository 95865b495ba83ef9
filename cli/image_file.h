#pragma once
// Firmware image files (raw binary, Intel HEX, Motorola S-record) read into runs of bytes
// at their addresses, through the srecord library.

#include <string>
#include <vector>

struct ImageRun {
    unsigned long address;
    std::vector<unsigned char> bytes;
};

enum class ImageFormat { Auto, Binary, IntelHex, SRecord };

// Parses "auto", "binary", "ihex" or "srec"; false for anything else.
bool ParseImageFormat(const std::string& text, ImageFormat* format);

// Reads path; a binary image starts at binaryBase. Auto tells the format by the first
// byte (':' Intel HEX, 'S' and a digit S-record, else binary). Returns false with *error.
bool ReadImage(const std::string& path, ImageFormat format, unsigned long binaryBase,
               std::vector<ImageRun>* runs, std::string* error);
