/*
 * Parses a cartridge image laid out as a three-byte header (header byte, record count and its
 * complement), then the records, then 48 bytes of page tables and their CRC. Each record is two
 * block bytes, 512 data bytes per block and a big-endian CRC. ParseRomImage walks this once and
 * notes each fault with its offset; it stops where the rest cannot be walked and goes on past a
 * bad header byte or CRC. DeclaredImageSize walks only the count and address bytes to learn the
 * total length, and the page accessors unpack the nibble-packed tables.
 */
#include "rom_parser.h"

#include <cstdio>

#include "crc16.h"

namespace kw {

namespace {

constexpr std::uint8_t kHeaderByte = 0xA8;
constexpr unsigned kMaxRecords = 20;
// 16 page attribute bytes then 32 page range bytes, not counting the table CRC.
constexpr std::size_t kTablesLength = 48;

std::string HexByte(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", v & 0xFFu);
    return text;
}

std::string HexWord(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", v & 0xFFFFu);
    return text;
}

std::uint16_t ReadCrc(const std::uint8_t* p) {
    // High byte first.
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// Bytes of a record's data: 512 per 256-word block from its start block to its end block.
std::size_t DataLength(std::uint8_t startHigh, std::uint8_t endHigh) {
    // Example: blocks 0x50 to 0x5F are 16 blocks, 8192 bytes. Both callers check that endHigh is
    // not below startHigh first.
    return 512u * (endHigh - startHigh + 1u);
}

// Address bytes, data and CRC.
constexpr std::size_t RecordLength(std::size_t dataLength) { return 2 + dataLength + 2; }

}  // namespace

std::uint8_t ParsedImage::PageFlags(unsigned page) const {
    // Two pages share a byte, even pages in the low nibble and odd pages in the high; page 5 reads
    // the high nibble of pageAttr[2].
    const std::uint8_t byte = pageAttr[(page >> 1) & 15u];
    return static_cast<std::uint8_t>((page & 1u) ? byte >> 4 : byte & 0x0F);
}

std::uint8_t ParsedImage::PageFirstBlock(unsigned page) const {
    // Even pages use the first 16 bytes and odd pages the next 16; page 5 reads pageRange[18],
    // whose high nibble is its first block.
    return static_cast<std::uint8_t>(pageRange[16u * (page & 1u) + ((page >> 1) & 15u)] >> 4);
}

std::uint8_t ParsedImage::PageLastBlock(unsigned page) const {
    return static_cast<std::uint8_t>(pageRange[16u * (page & 1u) + ((page >> 1) & 15u)] & 0x0F);
}

ParsedImage ParseRomImage(const std::uint8_t* data, std::size_t size) {
    ParsedImage image;
    image.size = size;
    auto fault = [&image](std::string what, std::size_t offset, int record = -1) {
        image.faults.push_back({std::move(what), offset, record});
    };

    if (size < 3) {
        fault("truncated header: " + std::to_string(size) + " of 3 bytes", size);
        return image;
    }
    image.header = data[0];
    image.count = data[1];
    image.countCheck = data[2];
    if (image.header != kHeaderByte)
        fault("bad header byte " + HexByte(image.header) + ", expected " + HexByte(kHeaderByte), 0);
    if (image.countCheck != (image.count ^ 0xFF)) {
        fault("record count " + std::to_string(image.count) + " does not match its complement " +
                  HexByte(image.countCheck),
              2);
        return image;  // the count cannot be trusted to walk the records
    }
    if (image.count == 0 || image.count > kMaxRecords) {
        fault("record count " + std::to_string(image.count) + " is outside 1 to 20", 1);
        return image;
    }

    std::size_t offset = 3;
    for (int r = 0; r < image.count; ++r) {
        // offset never passes size, as each record is checked to fit before it is added, so this
        // subtraction cannot wrap.
        if (size - offset < 2) {
            fault("truncated record " + std::to_string(r + 1) + ": address bytes missing", size, r);
            return image;
        }
        ParsedRecord record;
        record.offset = offset;
        record.startHigh = data[offset];
        record.endHigh = data[offset + 1];
        if (record.endHigh < record.startHigh) {
            fault("record " + std::to_string(r + 1) + ": end block " + HexByte(record.endHigh) +
                      " below start block " + HexByte(record.startHigh),
                  offset + 1, r);
            return image;
        }
        record.dataLength = DataLength(record.startHigh, record.endHigh);
        const std::size_t recordLength = RecordLength(record.dataLength);
        if (size - offset < recordLength) {
            fault("truncated record " + std::to_string(r + 1) + ": " +
                      std::to_string(size - offset) + " of " + std::to_string(recordLength) +
                      " bytes",
                  size, r);
            return image;
        }
        // The CRC covers the two address bytes and the data.
        record.computedCrc = Crc16::Of(data + offset, 2 + record.dataLength);
        record.storedCrc = ReadCrc(data + offset + 2 + record.dataLength);
        // A mismatch is noted but the walk goes on, since the length came from the address bytes.
        if (!record.CrcGood())
            fault("record " + std::to_string(r + 1) + ": CRC " + HexWord(record.storedCrc) +
                      " stored, " + HexWord(record.computedCrc) + " computed",
                  offset + 2 + record.dataLength, r);
        image.records.push_back(record);
        offset += recordLength;
    }

    if (size - offset < kTablesLength + 2) {
        fault("truncated tables: " + std::to_string(size - offset) + " of 50 bytes", size);
        return image;
    }
    image.hasTables = true;
    std::copy(data + offset, data + offset + 16, image.pageAttr);
    std::copy(data + offset + 16, data + offset + 48, image.pageRange);
    image.computedTableCrc = Crc16::Of(data + offset, kTablesLength);
    image.storedTableCrc = ReadCrc(data + offset + kTablesLength);
    if (!image.TableCrcGood())
        fault("table CRC " + HexWord(image.storedTableCrc) + " stored, " +
                  HexWord(image.computedTableCrc) + " computed",
              offset + kTablesLength);
    offset += kTablesLength + 2;
    // Trailing bytes are a fault but leave the records and tables as parsed.
    if (offset < size)
        fault(std::to_string(size - offset) + " trailing bytes after the tables", offset);
    return image;
}

// Only the address bytes must be present, so the size is known once the last record's arrive.
// Example: one record of blocks 0x50 to 0x5F gives 3 + 2 + 8192 + 2 + 50 = 8249.
std::optional<std::size_t> DeclaredImageSize(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return std::nullopt;
    const std::uint8_t count = data[1];
    if (data[2] != (count ^ 0xFF) || count == 0 || count > kMaxRecords) return std::nullopt;
    std::size_t offset = 3;
    for (unsigned r = 0; r < count; ++r) {
        // Also catches an offset already past size, when an earlier record's data has not all
        // arrived.
        if (offset + 2 > size || data[offset + 1] < data[offset]) return std::nullopt;
        offset += RecordLength(DataLength(data[offset], data[offset + 1]));
    }
    return offset + kTablesLength + 2;
}

}  // namespace kw
