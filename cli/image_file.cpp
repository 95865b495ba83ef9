#include "cli/image_file.h"

#include "cli/args.h"

#include <srecord/input/file/binary.h>
#include <srecord/input/file/intel.h>
#include <srecord/memory.h>
#include <srecord/quit/exception.h>

#include <cctype>
#include <fstream>

// Debian's libsrecord-dev installs no header for the S-record reader; its one function
// used here is declared as the library defines it.
namespace srecord {
class input_file_motorola {
  public:
    static input::pointer create(const std::string& file_name);
};
} // namespace srecord

namespace {

ImageFormat Guess(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char first[2] = {0, 0};
    in.read(first, 2);
    if (first[0] == ':') return ImageFormat::IntelHex;
    if (first[0] == 'S' && std::isdigit(static_cast<unsigned char>(first[1])))
        return ImageFormat::SRecord;
    return ImageFormat::Binary;
}

srecord::input::pointer Open(const std::string& path, ImageFormat format) {
    switch (format) {
    case ImageFormat::IntelHex:
        return srecord::input_file_intel::create(path);
    case ImageFormat::SRecord:
        return srecord::input_file_motorola::create(path);
    default:
        return srecord::input_file_binary::create(path);
    }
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

// Only a regular file of bounded size is handed to the reader: a directory, a device or
// a pipe would make it fail late or read without end.
bool ReadImage(const std::string& givenPath, ImageFormat format, unsigned long binaryBase,
               std::vector<ImageRun>* runs, std::string* error) {
    std::string path;
    if (!CheckInputFile(givenPath, &path, error)) return false;
    if (format == ImageFormat::Auto) format = Guess(path);
    const unsigned long base = format == ImageFormat::Binary ? binaryBase : 0;
    srecord::quit_exception quiet; // the library's errors throw instead of ending the program
    srecord::memory image;
    try {
        srecord::input::pointer input = Open(path, format);
        input->set_quit(quiet);
        image.reader(input, srecord::defcon_ignore, srecord::defcon_fatal_error);
    } catch (const srecord::quit_exception::vomit&) {
        *error = path + " is not a valid " +
                 (format == ImageFormat::IntelHex
                      ? "Intel HEX"
                      : (format == ImageFormat::SRecord ? "S-record" : "binary")) +
                 " image";
        return false;
    }
    runs->clear();
    unsigned long address = 0;
    unsigned char data[4096];
    size_t n = sizeof data;
    while (image.find_next_data(address, data, n)) {
        if (!runs->empty() && runs->back().address + runs->back().bytes.size() == address + base)
            runs->back().bytes.insert(runs->back().bytes.end(), data, data + n);
        else
            runs->push_back({address + base, std::vector<unsigned char>(data, data + n)});
        address += n;
        n = sizeof data;
    }
    return true;
}
