/*
 * Reads at most one byte past the cartridge's capacity from the image file, refuses an image
 * longer than that capacity, then parses what was read and prints a text or JSON report on
 * standard output. The exit status is failure for a read error, an overlong image or a malformed
 * one.
 */
#include <algorithm>
#include <cstdio>

#include "commands.h"
#include "image/file.h"
#include "image/rom_builder.h"
#include "image/rom_parser.h"
#include "printable.h"
#include "stderr_sink.h"

namespace kw::cli {

int RunInspect(const InspectOptions& options) {
    StderrSink sink;
    std::string bytes;
    std::uint64_t length = 0;
    try {
        // One byte past the capacity is enough to tell an image too long,
        // however long the file is.
        bytes = ReadFileHead(options.image, kImageCapacity + 1, length);
    } catch (const FileError& e) {
        sink.ShowMessage(GetFileErrorText(e.Cause()), e.what());
        return kExitFailure;
    }
    // The larger of the reported length and the bytes actually returned is what gets checked
    // against the capacity.
    const std::uint64_t size = std::max<std::uint64_t>(length, bytes.size());
    if (size > kImageCapacity) {
        sink.ShowMessage("The image is longer than the " + std::to_string(kImageCapacity) +
                             " bytes the cartridge can take!",
                         Printable(options.image) + ": " + std::to_string(size) + " bytes");
        return kExitFailure;
    }
    const ParsedImage image =
        ParseRomImage(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    const std::string report = options.json ? DescribeImageJson(image) : DescribeImage(image);
    std::fputs(report.c_str(), stdout);
    // The report is printed even for a malformed image, but the command then fails.
    return image.WellFormed() ? kExitOk : kExitFailure;
}

}  // namespace kw::cli
