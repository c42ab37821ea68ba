#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "build_notes.h"
#include "file.h"
#include "message_sink.h"

namespace kw {

// A built ROM image: the buffer and the length of the image in it.
struct RomImage {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::uint32_t length = 0;
};

// The line under "You must specify a binary to download!": each front end has
// always worded it its own way, and its users know it so.
enum class NameRuleDetail {
    kSentence,  // the dialogs and the engine: "The file name must end in .bin, .itv or .rom."
    kClause,    // `build` and the page: "the binary's name must end in .bin, .rom or .itv"
    kNone,      // a download to a set of ports: the message alone
};

// What to check and build, and how strictly.
struct ImageJob {
    std::string binary;  // the .bin, .itv or .rom file
    std::string config;  // the configuration file; may be empty
    // A malformed .rom is taken as it is (`download --force`, `build`).
    bool force = false;
    // Where the builder's warnings and notes go; nowhere when null.
    BuildNotes* notes = nullptr;
    // Kind and read access of the files on disk are looked at before anything
    // opens them (a FIFO would block the build); the dialogs leave it to the
    // builder's own messages.
    bool checkFiles = true;
    // An image of no bytes is refused, as nothing could be sent; `build` and
    // the page hand it over.
    bool refuseEmpty = true;
    // A binary of no bytes is refused before the build: with a configuration
    // it would make an image of zeros. The command line without --force and
    // the page set it; the dialogs build it as they always have.
    bool refuseEmptyBinary = false;
    NameRuleDetail nameDetail = NameRuleDetail::kClause;
    // False: the checks alone, for a command that refuses bad inputs before
    // it commits to anything: the name, the files and a .rom's own bytes;
    // nothing is built, and a failure of the build is left to the build.
    bool build = true;
};

// Test seams: what to read the files through, and how to allocate the image
// buffer (tests make it throw std::bad_alloc). The disk and new[] when unset.
struct ImageSources {
    const FileOpener* files = nullptr;
    std::function<std::unique_ptr<std::uint8_t[]>(std::size_t)> allocate;
};

// Which step refused, once its messages have been shown.
enum class ImageRefusal {
    kNone,
    kName,         // no binary named, or a name that ends in none of the endings
    kInput,        // a file that is missing, not a regular file, or not readable
    kNoMemory,     // the image buffer could not be allocated
    kBuild,        // the builder failed ("Error reading ROM!")
    kMalformed,    // a .rom the cartridge would reject, not forced
    kEmpty,        // an image of no bytes, where it is refused
    kEmptyBinary,  // a binary file of no bytes, where it is refused
};

struct PreparedImage {
    RomImage image;  // bytes null unless ok
    bool ok = false;
    ImageRefusal refusal = ImageRefusal::kNone;
};

// The one check-and-build step of every download, `build` and the page: the
// name rule, the files, the build, the .rom check and the empty image, in
// that order. Each refusal shows its messages on `messages` before it returns.
// Without job.build, ok means the checks passed, and no image is made.
PreparedImage PrepareImage(const ImageJob& job, MessageSink& messages,
                           const ImageSources& sources = {});

// The name rule alone: true when `binary` ends in .bin, .itv or .rom, else
// false once the refusal is shown.
bool CheckBinaryName(const std::string& binary, NameRuleDetail detail, MessageSink& messages);

}  // namespace kw
