#include "cli/image_file.h"

#include "cli/args.h"

#include <srecord/input/file/binary.h>
#include <srecord/input/file/intel.h>
#include <srecord/memory.h>
#include <srecord/quit.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

// Debian's libsrecord-dev installs no header for the S-record reader; its one function
// used here is declared as the library defines it.
namespace srecord {
class input_file_motorola {
  public:
    static input::pointer create(const std::string& file_name);
};
} // namespace srecord

namespace {

// What a srecord reader says while it reads: its warnings are kept (a file cut short is
// only a warning to it), a fatal error ends the reading with Fatal.
class Complaints : public srecord::quit {
  public:
    struct Fatal {};
    Complaints() = default;
    Complaints(const Complaints&) = delete;
    Complaints& operator=(const Complaints&) = delete;

    bool said(const char* words) const {
        for (const std::string& m : messages_)
            if (m.find(words) != std::string::npos) return true;
        return false;
    }

  protected:
    void message_v(const char* format, va_list args) override {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        if (messages_.size() < kKept) messages_.push_back(text);
    }
    void exit(int) override { throw Fatal{}; }

  private:
    static constexpr std::size_t kKept = 64;
    std::vector<std::string> messages_;
};

// The srecord readers open their file by name. The bytes that were read and checked go to
// an anonymous file of this process, named through /proc/self/fd: what the reader sees is
// what was checked, whatever happens to the path meanwhile.
class MemoryFile {
  public:
    explicit MemoryFile(const std::string& bytes) : fd_(memfd_create("image", MFD_CLOEXEC)) {
        for (std::size_t done = 0; fd_ >= 0 && done < bytes.size();) {
            ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                close(fd_);
                fd_ = -1;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
    }
    ~MemoryFile() {
        if (fd_ >= 0) close(fd_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    bool ok() const { return fd_ >= 0; }
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

  private:
    int fd_;
};

const char* FormatName(ImageFormat format) {
    if (format == ImageFormat::IntelHex) return "Intel HEX";
    if (format == ImageFormat::SRecord) return "S-record";
    return "binary";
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

// A file whose last record is missing was cut short: the bytes of a whole image were not all
// there. The readers tell this only in a warning.
bool CutShort(const Complaints& said, ImageFormat format, const std::string& name,
              std::string* error) {
    if (format == ImageFormat::IntelHex && said.said("no end-of-file record"))
        *error = name + " is cut short: it has no end-of-file record";
    else if (format == ImageFormat::SRecord && said.said("no execution start address record"))
        *error = name + " is cut short: it has no S7, S8 or S9 end record";
    else
        return false;
    return true;
}

std::string NoData(const std::string& name) {
    return name + " holds no data to write";
}

// The runs of contiguous bytes of the image, each moved by base.
void CollectRuns(srecord::memory& image, unsigned long base, std::vector<ImageRun>* runs) {
    runs->clear();
    unsigned long address = 0;
    unsigned char data[4096];
    size_t n = sizeof data;
    const bool oneRun = !image.has_holes(); // its bytes are allocated once
    while (image.find_next_data(address, data, n)) {
        if (!runs->empty() && runs->back().address + runs->back().bytes.size() == address + base) {
            runs->back().bytes.insert(runs->back().bytes.end(), data, data + n);
        } else {
            runs->push_back({address + base, {}});
            if (oneRun) runs->back().bytes.reserve(image.get_upper_bound() - address);
            runs->back().bytes.assign(data, data + n);
        }
        address += n;
        n = sizeof data;
    }
}

} // namespace

bool ReadImageBytes(std::string bytes, const std::string& name, ImageFormat format,
                    unsigned long binaryBase, std::vector<ImageRun>* runs, std::string* error) {
    if (format == ImageFormat::Auto) format = GuessImageFormat(bytes);
    const unsigned long base = format == ImageFormat::Binary ? binaryBase : 0;
    if (bytes.empty()) return *error = NoData(name), false;
    if (base > kMaxImageAddress || bytes.size() - 1 > kMaxImageAddress - base)
        return *error = name + " reaches beyond the byte address 0xFFFFFFFF", false;
    MemoryFile file(bytes);
    if (!file.ok()) return *error = name + ": no memory to read it", false;
    std::string().swap(bytes); // the reader's copy is the one needed now
    Complaints said;
    srecord::memory image;
    try {
        srecord::input::pointer input = Open(file.path(), format);
        input->set_quit(said);
        image.reader(input, srecord::defcon_ignore, srecord::defcon_fatal_error);
    } catch (const Complaints::Fatal&) {
        *error = said.said("contains no data")
                     ? NoData(name)
                     : name + " is not a valid " + FormatName(format) + " image";
        return false;
    }
    if (CutShort(said, format, name, error)) return false;
    CollectRuns(image, base, runs);
    if (runs->empty()) return *error = NoData(name), false;
    return true;
}
