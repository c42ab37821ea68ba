#include <cstring>
#include <vector>

#include "atomic_write.h"
#include "commands.h"
#include "image/rom_builder.h"
#include "image/rom_parser.h"
#include "stderr_notes.h"
#include "stderr_sink.h"

namespace kw::cli {

int RunBuild(const BuildOptions& options) {
    StderrSink sink;
    if (!IsAcceptedBinaryName(options.binary)) {
        sink.ShowMessage("You must specify a binary to download!",
                         "the binary's name must end in .bin, .rom or .itv");
        return kExitFailure;
    }
    std::vector<std::uint8_t> buffer(kImageCapacity);
    std::uint32_t length = 0;
    CRomBuilder builder(sink);
    StderrNotes notes;
    builder.SetNotes(&notes);
    if (!builder.BuildImage(options.binary, options.config, buffer.data(), kImageCapacity,
                            &length)) {
        sink.ShowMessage("Error reading ROM!", builder.ReadErrorDetail());
        return kExitFailure;
    }
    if (const int err = WriteFileAtomically(options.output, buffer.data(), length)) {
        sink.ShowMessage("Unable to write " + options.output + ": " + std::strerror(err));
        return kExitFailure;
    }
    const ParsedImage image = ParseRomImage(buffer.data(), length);
    std::printf("%s: %zu segments, %u bytes\n", options.output.c_str(), image.records.size(),
                length);
    return kExitOk;
}

}  // namespace kw::cli
