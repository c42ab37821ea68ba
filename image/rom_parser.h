#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kw {

// One segment record as the cartridge reads it: the length follows from the
// address bytes, 512 bytes per 256-word block.
struct ParsedRecord {
    std::size_t offset = 0;  // of the start high byte within the image
    std::uint8_t startHigh = 0;
    std::uint8_t endHigh = 0;
    std::size_t dataLength = 0;
    std::uint16_t storedCrc = 0;
    std::uint16_t computedCrc = 0;
    bool CrcGood() const { return storedCrc == computedCrc; }
};

// The fault that makes an image malformed, located precisely.
struct ParseFault {
    std::string what;
    std::size_t offset = 0;
    int record = -1;  // 0-based record index, -1 when not inside a record
};

struct ParsedImage {
    std::size_t size = 0;
    std::uint8_t header = 0;
    std::uint8_t count = 0;
    std::uint8_t countCheck = 0;
    std::vector<ParsedRecord> records;
    bool hasTables = false;
    std::uint8_t pageAttr[16] = {};
    std::uint8_t pageRange[32] = {};
    std::uint16_t storedTableCrc = 0;
    std::uint16_t computedTableCrc = 0;
    std::vector<ParseFault> faults;  // empty for a well-formed image

    bool WellFormed() const { return faults.empty(); }
    bool TableCrcGood() const { return storedTableCrc == computedTableCrc; }
    // Flags of page p (0 to 31) and its first and last block.
    std::uint8_t PageFlags(unsigned page) const;
    std::uint8_t PageFirstBlock(unsigned page) const;
    std::uint8_t PageLastBlock(unsigned page) const;
};

// Parses an image as the cartridge would. Never throws; every fault is recorded.
ParsedImage ParseRomImage(const std::uint8_t* data, std::size_t size);

// The length of the image at the front of `data` as it declares it (its record
// count and each record's address bytes fix it), known once the last record's
// address bytes are in; none before, or when the count or a record's blocks
// cannot be walked. Checks no CRC, so it is cheap to ask as bytes arrive.
std::optional<std::size_t> DeclaredImageSize(const std::uint8_t* data, std::size_t size);

// Human-readable and JSON renderings shared by `inspect` and the simulator.
std::string DescribeImage(const ParsedImage& image);
// DescribeImage's parts in its order, for views that show some of them: the
// size, header and records; the page tables (empty without them); the faults
// and the verdict. Each ends with a line feed.
std::string DescribeLayout(const ParsedImage& image);
std::string DescribeTables(const ParsedImage& image);
std::string DescribeVerdict(const ParsedImage& image);
// The words of blocks `firstBlock` to `lastBlock` (256 words each), as a
// record's line gives them: "$5000 - $5FFF".
std::string BlockRangeText(unsigned firstBlock, unsigned lastBlock);
std::string DescribeImageJson(const ParsedImage& image);

// `text` as a JSON string literal, quotes included.
std::string JsonString(const std::string& text);

}  // namespace kw
