#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "build_notes.h"
#include "file.h"
#include "message_sink.h"

namespace kw {

// The cartridge's receive buffer: no image may be larger.
inline constexpr std::uint32_t kImageCapacity = 132000;
inline constexpr std::uint32_t kMaxSegments = 20;
inline constexpr std::uint8_t kImageHeader = 0xA8;
inline constexpr std::size_t kTableBytes = 50;  // 16 attribute + 32 range + 2 CRC
// Far beyond any real memory map, small enough to hold in memory at once.
inline constexpr std::uint64_t kMaxConfigBytes = 64u << 20;

// Attribute flags that MarkRange ORs into a page.
inline constexpr std::uint8_t kFlagMapped = 1;
inline constexpr std::uint8_t kFlagMemAttr = 3;
inline constexpr std::uint8_t kFlagBankSwitch = 8;

struct RomSegment {
    std::uint16_t wStart;
    std::uint16_t wEnd;
};

// Builds one ROM image. One builder serves for exactly one image: the tables
// only ever gain bits.
class CRomBuilder {
  public:
    // Reads files from disk.
    explicit CRomBuilder(MessageSink& sink);
    // `opener` must outlive the builder.
    CRomBuilder(MessageSink& sink, const FileOpener& opener);

    // 1 when `buffer` holds an image and `length` its size, else 0 after the
    // messages that explain why. Never writes past `capacity` bytes.
    int BuildImage(std::string binaryPath, std::string configPath, std::uint8_t* buffer,
                   std::uint32_t capacity, std::uint32_t* length);

    // Where warnings about the configuration and notes on the layout go; none
    // by default. `notes` must outlive the builder.
    void SetNotes(BuildNotes* notes) { m_notes = notes; }

    // Why the last BuildImage failed, when no message of the builder said so
    // (the binary did not open; a segment was refused): a line to show under
    // the caller's "Error reading ROM!". Empty otherwise.
    const std::string& ReadErrorDetail() const { return m_readErrorDetail; }

    void MarkRange(std::uint16_t start, std::uint16_t end, std::uint8_t flags);
    int WriteSegment(File& file, std::uint8_t* buffer, std::int32_t& position, std::uint16_t start,
                     std::uint16_t end, std::uint32_t count);
    int EmitSegment(File& file, std::uint8_t* buffer, std::int32_t& position, std::uint16_t start,
                    std::uint16_t end, std::uint32_t count, std::uint8_t flags);
    void WriteAttributeTables(std::uint8_t* buffer, std::int32_t& position);

    // Fills the segment list from a configuration file; nonzero when at least
    // one segment was appended. Throws ImageError past the 20th segment or for
    // a file longer than kMaxConfigBytes.
    int ParseConfig(File& file);

    std::uint32_t m_nSegments;
    RomSegment m_segments[kMaxSegments];
    std::uint8_t m_pageAttr[16];
    std::uint8_t m_pageRange[32];

  private:
    // The configuration entry a segment came from.
    struct SegmentSource {
        bool known;
        std::string_view header;
        int first;
        int last;
        int target;
        unsigned line;
    };

    int WriteRecord(File& file, std::uint8_t* buffer, std::int32_t& position, std::uint16_t start,
                    std::uint16_t end, std::uint32_t leadZeros, std::uint32_t count,
                    std::uint32_t trailZeros);
    int CopyRom(File& file, std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t* length);
    bool CheckConfiguredSegments(std::uint32_t capacity);
    int WriteConfiguredSegments(File& binary, std::uint8_t* buffer, std::int32_t& position);
    int WriteDefaultLayout(File& binary, std::uint8_t* buffer, std::uint32_t capacity,
                           std::int32_t& position);
    bool FitsCapacity(std::uint64_t size, std::uint32_t capacity);
    std::string DescribeRefusal(std::uint32_t index) const;
    void NoteUnusedConfiguration(std::uint64_t binaryLength);
    void WarnZeroFill(std::uint64_t binaryLength);
    void WarnOverlaps(std::uint32_t firstNew, std::vector<BuildNote>& warnings) const;
    void Note(BuildNote::Kind kind, unsigned line, std::string text);

    MessageSink& m_sink;
    const FileOpener& m_opener;
    BuildNotes* m_notes = nullptr;
    std::string m_binaryPath;
    std::string m_configPath;
    std::string m_readErrorDetail;
    SegmentSource m_sources[kMaxSegments] = {};
};

// Fails a build with a message of its own (a limit the input breaks).
class ImageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Text shown for a file error cause; empty outside 0 to 14.
std::string GetFileErrorText(int cause);

// The last four characters of `path` (all of it when shorter), upper-cased.
std::string UpperExtension(std::string_view path);

// True when the download command accepts `path` as a binary (.BIN, .ROM, .ITV).
bool IsAcceptedBinaryName(std::string_view path);

// Scanning helpers of the configuration reader. `text` is the rest of a section;
// both consume it from the front.
bool SkipToAnyOf(std::string_view& text, std::string_view set);
bool ReadHexValue(std::string_view& text, int& value, bool dollarRequired);

}  // namespace kw
