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

// The image formats address 32 bits: no byte of an image lies beyond this.
constexpr unsigned long kMaxImageAddress = 0xFFFFFFFFUL;

// Parses "auto", "binary", "ihex" or "srec"; false for anything else.
bool ParseImageFormat(const std::string& text, ImageFormat* format);
// Intel HEX by its ':' start, S-record by 'S' and a digit, binary otherwise.
ImageFormat GuessImageFormat(const std::string& bytes);

// Reads path (a regular file of at most kMaxInputFileBytes, read once through the descriptor
// that was checked); a binary image starts at binaryBase. Auto tells the format by the first
// byte (':' Intel HEX, 'S' and a digit S-record, else binary). Returns false with *error for
// a file that cannot be read, is no valid image of its format, ends before its end record,
// holds no data, or reaches beyond kMaxImageAddress.
bool ReadImage(const std::string& path, ImageFormat format, unsigned long binaryBase,
               std::vector<ImageRun>* runs, std::string* error);

// The same for the bytes of an image file already in memory; name stands for the file in
// *error.
bool ReadImageBytes(std::string bytes, const std::string& name, ImageFormat format,
                    unsigned long binaryBase, std::vector<ImageRun>* runs, std::string* error);
