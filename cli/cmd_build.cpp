/*
 * Runs the build command. It prepares the image from the binary and optional configuration,
 * refuses to overwrite either input, and writes the result. Unless the image went to standard
 * output, it then prints the number of segments and bytes. Errors go to standard error through the
 * sink and give kExitFailure.
 */
#include <cstdio>

#include "platform/atomic_write.h"
#include "commands.h"
#include "platform/file_kind.h"
#include "image/count_text.h"
#include "image/prepare_image.h"
#include "image/rom_parser.h"
#include "printable.h"
#include "stderr_notes.h"
#include "stderr_sink.h"

namespace kw::cli {

namespace {

// The input that `output` would overwrite (the same file, through any link);
// empty when none.
std::string InputAt(const BuildOptions& options) {
    // Standard output is never one of the inputs, so the file comparison is skipped.
    if (IsStandardOutput(options.output)) return std::string();
    for (const std::string* input : {&options.binary, &options.config})
        if (!input->empty() && SameFile(options.output, *input)) return *input;
    return std::string();
}

}  // namespace

int RunBuild(const BuildOptions& options) {
    StderrSink sink;
    StderrNotes notes;
    ImageJob job;
    job.binary = options.binary;
    job.config = options.config;
    job.force = options.force;
    job.notes = &notes;
    // Without --force an empty binary is refused.
    job.refuseEmptyBinary = !options.force;
    job.refuseEmpty = false;  // with --force, an empty .rom is written as it is
    const PreparedImage prepared = PrepareImage(job, sink);
    if (!prepared.ok) return kExitFailure;
    // Checked before anything is written, so a refused build leaves the input file as it was.
    if (const std::string input = InputAt(options); !input.empty()) {
        sink.ShowMessage("Unable to write " + Printable(options.output) + ": it is the input " +
                         Printable(input) + ".");
        return kExitFailure;
    }
    const std::uint8_t* const bytes = prepared.image.bytes.get();
    const std::uint32_t length = prepared.image.length;
    if (const int err = WriteOutputFile(options.output, bytes, length)) {
        sink.ShowMessage("Unable to write " + Printable(options.output) + ": " +
                         OsFileErrorText(err));
        return kExitFailure;
    }
    // Standard output carries the image alone.
    if (IsStandardOutput(options.output)) return kExitOk;
    // Parses the image just written to count its records, which the summary line on standard
    // output reports as segments.
    const ParsedImage image = ParseRomImage(bytes, length);
    std::printf("%s: %s, %s\n", Printable(options.output).c_str(),
                CountText(image.records.size(), "segment").c_str(),
                CountText(length, "byte").c_str());
    return kExitOk;
}

}  // namespace kw::cli
