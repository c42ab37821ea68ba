#include <cstdio>
#include <vector>

#include "platform/atomic_write.h"
#include "commands.h"
#include "platform/file_kind.h"
#include "image/rom_builder.h"
#include "image/rom_parser.h"
#include "input_check.h"
#include "printable.h"
#include "stderr_notes.h"
#include "stderr_sink.h"

namespace kw::cli {

namespace {

// The input that `output` would overwrite (the same file, through any link);
// empty when none.
std::string InputAt(const BuildOptions& options) {
    if (IsStandardOutput(options.output)) return std::string();
    for (const std::string* input : {&options.binary, &options.config})
        if (!input->empty() && SameFile(options.output, *input)) return *input;
    return std::string();
}

}  // namespace

int RunBuild(const BuildOptions& options) {
    StderrSink sink;
    if (!IsAcceptedBinaryName(options.binary)) {
        sink.ShowMessage("You must specify a binary to download!",
                         "the binary's name must end in .bin, .rom or .itv");
        return kExitFailure;
    }
    if (!CheckBuildInputs(sink, options.binary, options.config)) return kExitFailure;
    if (const std::string input = InputAt(options); !input.empty()) {
        sink.ShowMessage("Unable to write " + Printable(options.output) + ": it is the input " +
                         Printable(input) + ".");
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
    if (const int err = WriteOutputFile(options.output, buffer.data(), length)) {
        sink.ShowMessage("Unable to write " + Printable(options.output) + ": " +
                         OsFileErrorText(err));
        return kExitFailure;
    }
    // Standard output carries the image alone.
    if (IsStandardOutput(options.output)) return kExitOk;
    const ParsedImage image = ParseRomImage(buffer.data(), length);
    std::printf("%s: %zu segments, %u bytes\n", Printable(options.output).c_str(),
                image.records.size(), length);
    return kExitOk;
}

}  // namespace kw::cli
