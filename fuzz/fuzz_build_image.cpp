// Feeds arbitrary configuration text and binaries to BuildImage through
// in-memory files, and checks what every build must keep to: nothing written
// past the capacity, the length set on success only, a passthrough copied
// unchanged, and every new image well-formed as the cartridge reads it.
//
// Input layout:
//   byte 0     mode: bits 0-1 binary name (game.bin, game.rom, GAME.ITV, x.Rom),
//              bit 2 configuration given, bit 3 binary read fails, bit 4
//              configuration read fails, bit 5 binary length query fails,
//              bit 6 capacity from bytes 3-4, bit 7 binary padded to
//              8192 x (1 + (byte 4 & 3)) bytes for the size route
//   bytes 1-2  configuration length (little endian), cut to what is left
//   bytes 3-4  offset of an injected read failure; capacity with bit 6
//   then       the configuration text, then the binary
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "image/rom_builder.h"
#include "image/rom_parser.h"
#include "tests/support/memory_opener.h"
#include "tests/support/recording_notes.h"
#include "tests/support/recording_sink.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

constexpr std::uint32_t kUntouched = 0xFFFFFFFF;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    const unsigned mode = data[0];
    const std::size_t rest = size - 5;
    const std::size_t configLength =
        std::min(static_cast<std::size_t>(data[1] | (data[2] << 8)), rest);
    const unsigned word = static_cast<unsigned>(data[3] | (data[4] << 8));
    const char* text = reinterpret_cast<const char*>(data + 5);
    std::string config(text, configLength);
    std::string binary(text + configLength, rest - configLength);
    if (mode & 0x80) binary.resize(8192u * (1u + (data[4] & 3u)), '\0');

    static const char* const kNames[] = {"game.bin", "game.rom", "GAME.ITV", "x.Rom"};
    const std::string binaryName = kNames[mode & 3u];
    const bool passthrough = (mode & 3u) == 1 || (mode & 3u) == 3;

    kw::test::MemoryOpener opener;
    kw::test::FakeFile& bin = opener.Add(binaryName, binary);
    if (mode & 0x08) {
        bin.failReadAt = word;
        bin.readCause = kw::kCauseHardIO;
    }
    if (mode & 0x20) bin.lengthCause = kw::kCauseInvalidFile;
    kw::test::FakeFile& cfg = opener.Add("map.cfg", config);
    if (mode & 0x10) {
        cfg.failReadAt = word;
        cfg.readCause = kw::kCauseAccessDenied;
    }

    const std::uint32_t capacity = (mode & 0x40) ? word : kw::kImageCapacity;
    // Exactly the capacity: AddressSanitizer reports any byte written past it.
    auto buffer = std::make_unique<std::uint8_t[]>(capacity == 0 ? 1 : capacity);
    std::uint32_t length = kUntouched;
    kw::test::RecordingSink sink;
    kw::test::RecordingNotes notes;  // the warnings' own code runs on every input
    kw::CRomBuilder builder(sink, opener);
    builder.SetNotes(&notes);
    const int result = builder.BuildImage(binaryName, (mode & 0x04) ? "map.cfg" : "", buffer.get(),
                                          capacity, &length);

    Check(builder.m_nSegments <= kw::kMaxSegments);
    if (result == 0) {
        Check(length == kUntouched);
        return 0;
    }
    Check(result == 1);
    Check(length <= capacity);
    if (passthrough) {
        Check(length == binary.size() && std::memcmp(buffer.get(), binary.data(), length) == 0);
        return 0;
    }
    Check(sink.texts.empty());
    const kw::ParsedImage image = kw::ParseRomImage(buffer.get(), length);
    Check(image.WellFormed());
    Check(std::memcmp(image.pageAttr, builder.m_pageAttr, sizeof image.pageAttr) == 0);
    Check(std::memcmp(image.pageRange, builder.m_pageRange, sizeof image.pageRange) == 0);
    return 0;
}
