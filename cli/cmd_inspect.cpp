#include <cstdio>

#include "commands.h"
#include "image/file.h"
#include "image/rom_builder.h"
#include "image/rom_parser.h"
#include "stderr_sink.h"

namespace kw::cli {

int RunInspect(const InspectOptions& options) {
    std::string bytes;
    try {
        bytes = ReadWholeFile(options.image);
    } catch (const FileError& e) {
        StderrSink().ShowMessage(GetFileErrorText(e.Cause()), e.what());
        return kExitFailure;
    }
    const ParsedImage image =
        ParseRomImage(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    const std::string report = options.json ? DescribeImageJson(image) : DescribeImage(image);
    std::fputs(report.c_str(), stdout);
    return image.WellFormed() ? kExitOk : kExitFailure;
}

}  // namespace kw::cli
