// What both image readers share: the format's name, the guess from the first bytes, and the
// file read once before its bytes are taken apart (image_file.cpp with the srecord library,
// image_file_binary.cpp without it).
#include "cli/image_file.h"

#include "cli/args.h"

#include <cctype>

bool ParseImageFormat(const std::string& text, ImageFormat* format) {
    if (text == "auto")
        *format = ImageFormat::Auto;
    else if (text == "binary")
        *format = ImageFormat::Binary;
    else if (text == "ihex")
        *format = ImageFormat::IntelHex;
    else if (text == "srec")
        *format = ImageFormat::SRecord;
    else
        return false;
    return true;
}

ImageFormat GuessImageFormat(const std::string& bytes) {
    if (!bytes.empty() && bytes[0] == ':') return ImageFormat::IntelHex;
    if (bytes.size() >= 2 && bytes[0] == 'S' && std::isdigit(static_cast<unsigned char>(bytes[1])))
        return ImageFormat::SRecord;
    return ImageFormat::Binary;
}

// Only a regular file of bounded size is read, once, through the descriptor that was checked:
// a directory, a device or a pipe would make the reader fail late or read without end.
bool ReadImage(const std::string& path, ImageFormat format, unsigned long binaryBase,
               std::vector<ImageRun>* runs, std::string* error) {
    std::string bytes;
    if (!ReadInputFile(path, &bytes, error)) return false;
    return ReadImageBytes(std::move(bytes), path, format, binaryBase, runs, error);
}
