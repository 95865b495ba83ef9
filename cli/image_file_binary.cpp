// Firmware images in a build without the srecord library (the Windows build): raw binary
// images only. An Intel HEX or S-record file is refused with the reason.
#include "cli/image_file.h"

#include "cli/args.h"

#include <cctype>

namespace {

ImageFormat Guess(const std::string& bytes) {
    if (!bytes.empty() && bytes[0] == ':') return ImageFormat::IntelHex;
    if (bytes.size() >= 2 && bytes[0] == 'S' && std::isdigit(static_cast<unsigned char>(bytes[1])))
        return ImageFormat::SRecord;
    return ImageFormat::Binary;
}

} // namespace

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

bool ReadImage(const std::string& path, ImageFormat format, unsigned long binaryBase,
               std::vector<ImageRun>* runs, std::string* error) {
    std::string bytes;
    if (!ReadInputFile(path, &bytes, error)) return false;
    return ReadImageBytes(std::move(bytes), path, format, binaryBase, runs, error);
}

bool ReadImageBytes(std::string bytes, const std::string& name, ImageFormat format,
                    unsigned long binaryBase, std::vector<ImageRun>* runs, std::string* error) {
    if (format == ImageFormat::Auto) format = Guess(bytes);
    if (format != ImageFormat::Binary) {
        *error = name + ": Intel HEX and S-record images are not available in this Windows "
                        "build; give a binary image (--format binary)";
        return false;
    }
    if (bytes.empty()) return *error = name + " holds no data to write", false;
    if (binaryBase > kMaxImageAddress || bytes.size() - 1 > kMaxImageAddress - binaryBase)
        return *error = name + " reaches beyond the byte address 0xFFFFFFFF", false;
    runs->assign(1, ImageRun{binaryBase, std::vector<unsigned char>(bytes.begin(), bytes.end())});
    return true;
}
