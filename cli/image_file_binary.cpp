// Firmware images in a build without the srecord library (the Windows build): raw binary
// images only. An Intel HEX or S-record file is refused with the reason.
#include "cli/image_file.h"

bool ReadImageBytes(std::string bytes, const std::string& name, ImageFormat format,
                    unsigned long binaryBase, std::vector<ImageRun>* runs, std::string* error) {
    if (format == ImageFormat::Auto) format = GuessImageFormat(bytes);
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
