// flash ADDR IMAGE: upload a firmware image through the instrument's L2 loader, with a
// progress bar when standard error is a terminal.

#include "cli/args.h"
#include "cli/commands.h"
#include "cli/image_file.h"

#include "orlix/link/frame.h"
#include "orlix/link/result.h"
#include "orlix/services/flash_upload.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct {
    int address = 0;
    std::string image;
    std::string format = "auto";
    unsigned long base = 0;
    int bufferSize = 256;
    int unit = 1;
    int chunk = 128;
} args;

// Redraws one line in place by starting with a carriage return. The bar is filled in proportion to
// done over total, so 96 of 256 bytes gives 15 of 40 marks and 37%. A total of 0 shows a full bar
// at 100%. The newline is written once done reaches total, so the summary line that follows starts
// on a fresh line. The third argument is ignored.
void ProgressBar(long done, long total, void*) {
    constexpr int kWidth = 40;
    int filled = total > 0 ? static_cast<int>(done * kWidth / total) : kWidth;
    int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
    std::fprintf(stderr, "\r[%s%s] %3d%% %ld/%ld bytes", std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, ' ').c_str(), percent, done, total);
    if (done >= total) std::fprintf(stderr, "\n");
}

// Pads to at least four uppercase hex digits: 0x12 prints as 0x0012, while wider values keep all
// their digits.
std::string Hex(unsigned long value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%04lX", value);
    return text;
}

// A result the library counts as an instrument status is shown as its number. Any other result is
// given the library's text for a result code.
std::string ResultText(int result) {
    if (Orlix_WynikJestStatusem(result)) return "instrument status " + std::to_string(result);
    return Orlix_TekstWyniku(ORLIX_CODE_RESULT, result);
}

// Writes one line, starting with a newline so it does not continue a half-drawn progress bar. The
// failed step picks the wording. Any step other than fill, commit or arguments is described as
// "starting" when it is "start" and as "closing" otherwise. The commit case prints the FLASH
// address as the block divided by --unit, so block 0x0200 with unit 2 is shown as 0x0100.
void ReportFailure(const OrlixFlashFailure& f, int result) {
    std::cerr << "\norlix: flash: ";
    if (std::string(f.step) == "fill")
        std::cerr << "block " << Hex(f.block) << ": buffer fill at offset " << f.offset;
    else if (std::string(f.step) == "commit")
        std::cerr << "block " << Hex(f.block) << ": writing the buffer to FLASH address "
                  << Hex(f.block / static_cast<unsigned long>(args.unit));
    else if (std::string(f.step) == "arguments")
        std::cerr << "block " << Hex(f.block) << " cannot be uploaded with buffer size "
                  << args.bufferSize << " and unit " << args.unit;
    else
        std::cerr << (std::string(f.step) == "start" ? "starting" : "closing") << " the L2 loader";
    std::cerr << " failed: " << ResultText(result) << "; the loader is " << f.loaderState << "\n";
}

// Filled by ReadImageFile before RunOnLink opens the link. Flash hands the library pointers into
// each run's bytes, so the vector must stay unchanged during the upload.
std::vector<ImageRun> runs; // the image, read before the link opens

// A byte address of the image formats: decimal or 0x hexadecimal, 0 to 0xFFFFFFFF.
CLI::Validator ByteAddress() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            std::string value = text;
            // UInt64Number both checks and rewrites the copy, and an empty reply means it was
            // accepted. Because of short-circuiting, stoull only sees text that UInt64Number
            // already accepted.
            if (!UInt64Number()(value).empty() || std::stoull(value) > kMaxImageAddress)
                return "\"" + Printable(text) + "\" is not a byte address from 0 to 0xFFFFFFFF";
            // The converted number replaces the user's text, so the option stores that value.
            text = value;
            return {};
        },
        "ADDRESS");
}

int ReadImageFile(void) {
    ImageFormat format = ImageFormat::Auto;
    std::string error;
    // If ParseImageFormat fails, error stays empty and the message falls back to "bad --format". A
    // failed read prints the text ReadImage gave. Either way the link is never opened.
    if (!ParseImageFormat(args.format, &format) ||
        !ReadImage(args.image, format, args.base, &runs, &error)) {
        std::cerr << "orlix: flash: " << (error.empty() ? "bad --format" : error) << "\n";
        return ORLIX_BAD_ARGUMENT;
    }
    return ORLIX_OK;
}

int Flash(void) {
    std::vector<OrlixImageSegment> segments;
    for (const ImageRun& r : runs)
        segments.push_back({r.address, r.bytes.data(), static_cast<long>(r.bytes.size())});
    // Progress is drawn when either stream is a terminal, but the bar itself always goes to
    // standard error.
    const bool tty = isatty(STDERR_FILENO) || isatty(STDOUT_FILENO);
    // The fourth field is the progress callback. Passing nullptr uploads without progress output.
    OrlixFlashOptions options = {args.bufferSize, args.unit, args.chunk,
                                 tty ? ProgressBar : nullptr, nullptr};
    OrlixFlashFailure failure{};
    int result = Orlix_WgrajFirmware(static_cast<unsigned char>(args.address), segments.data(),
                                     static_cast<int>(segments.size()), &options, &failure);
    if (result != ORLIX_OK) {
        ReportFailure(failure, result);
        return result;
    }
    // The byte total is counted again from the runs and is printed only after a successful upload.
    long total = 0;
    for (const ImageRun& r : runs)
        total += static_cast<long>(r.bytes.size());
    std::printf("%ld bytes in %zu runs written\n", total, runs.size());
    return ORLIX_OK;
}

} // namespace

void AddFlashCommands(CLI::App& app, int& exitCode) {
    auto* flash = app.add_subcommand(
        "flash", "Upload a firmware image (binary, Intel HEX, S-record) through the L2 loader");
    flash->add_option("ADDR", args.address, "Instrument address 0..255")
        ->required()
        ->check(CLI::Range(0, 255));
    flash->add_option("IMAGE", args.image, "Image file")->required();
    flash->add_option("--format", args.format, "auto, binary, ihex or srec")->default_val("auto");
    flash->add_option("--base", args.base, "Byte address of a binary image, 0 to 0xFFFFFFFF")
        ->transform(ByteAddress())
        ->default_val(0);
    flash->add_option("--buffer-size", args.bufferSize, "Bytes in the loader's FLASH buffer")
        ->check(CLI::Range(1, 65536))
        ->default_val(256);
    flash->add_option("--unit", args.unit, "Bytes per step of the loader's FLASH address")
        ->check(CLI::Range(1, 65536))
        ->default_val(1);
    flash->add_option("--chunk", args.chunk, "Bytes per buffer fill command")
        ->check(CLI::Range(1, 255))
        ->default_val(128);
    flash->callback([&exitCode] {
        // Checked before the image is read. A buffer of 256 with unit 2 passes, while unit 3 is
        // refused with ORLIX_BAD_ARGUMENT.
        if (args.bufferSize % args.unit != 0) {
            std::cerr << "orlix: flash: --buffer-size must be a multiple of --unit\n";
            exitCode = ORLIX_BAD_ARGUMENT;
            return;
        }
        exitCode = ReadImageFile();
        if (exitCode == ORLIX_OK) exitCode = RunOnLink("flash", Flash);
    });
}
