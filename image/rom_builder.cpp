/*
 * Builds the image the cartridge receives. A .rom file is copied as it stands. Any other binary
 * gets a header byte, a segment count and its complement, then one record per segment, then 50
 * bytes of page tables with their own CRC. Each record holds the high address bytes, the segment's
 * words read in turn from the binary, zero padding to whole 256-word blocks and a CRC-16. Segments
 * come from a configuration parsed into m_segments, or else from a fixed layout picked by the
 * binary's exact length. BuildImage drives the order, and every refusal shows its message on the
 * sink and returns 0.
 */
#include "rom_builder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "count_text.h"
#include "crc16.h"

namespace kw {

namespace {

// One record of a fixed layout: the first and last word address it fills and how many bytes of the
// binary it takes, two per word, so $5000 - $5FFF (4096 words) takes 8192.
struct LayoutRecord {
    std::uint16_t start;
    std::uint16_t end;
    std::uint32_t count;
};

// A fixed layout for one exact binary length; only the first `records` entries of `record` are
// used.
struct DefaultLayout {
    std::uint64_t binaryLength;
    std::uint8_t records;
    LayoutRecord record[3];
};

// The layouts used without a configuration, each taking the binary in order: a 24576-byte file
// gives its first 16384 bytes to $5000 - $6FFF and the last 8192 to $D000 - $DFFF. Any other
// length has no layout.
constexpr DefaultLayout kLayouts[] = {
    {8192, 1, {{0x5000, 0x5FFF, 8192}}},
    {16384, 1, {{0x5000, 0x6FFF, 16384}}},
    {24576, 2, {{0x5000, 0x6FFF, 16384}, {0xD000, 0xDFFF, 8192}}},
    {32768, 3, {{0x5000, 0x6FFF, 16384}, {0xD000, 0xDFFF, 8192}, {0xF000, 0xFFFF, 8192}}},
};

// Index into the 32-entry range table: the 4K-word page (address >> 12), plus 16 when the address
// is in the page's upper 2K half (bit 11). $5800 gives 16 + 5 = 21; $4123 gives 4.
std::size_t RangeIndex(std::uint16_t address) {
    return 16u * ((address >> 11) & 1u) + (address >> 12);
}

// The cartridge takes a record's length from its address bytes, whole
// 256-word blocks only: words before the start and after the end of an
// unaligned segment are sent as zeros.
std::uint32_t LeadZeros(const RomSegment& s) { return 2u * (s.wStart & 0xFFu); }
// Worked example for $5010 - $50EF: 16 words of lead padding give 32 bytes, 0xFF - 0xEF = 16 words
// of trailing padding give 32, and 224 data words give 448, so lead, data and trail add up to two
// bytes per word of whole blocks, here 512 for one block.
std::uint32_t TrailZeros(const RomSegment& s) { return 2u * (0xFFu - (s.wEnd & 0xFFu)); }
// Only the segment's own words, two bytes each: this is what is read from the binary, while the
// padding is not.
std::uint32_t DataBytes(const RomSegment& s) { return 2u * (s.wEnd - s.wStart + 1u); }

// Masking to 16 bits keeps the text to "$" and four hex digits, within the 8-byte buffer; 0x5000
// gives "$5000".
std::string Hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "$%04X", value & 0xFFFFu);
    return text;
}

// Numbers segments from 1 for the user: index 0 covering $5000 - $5FFF reads "segment 1 ($5000 -
// $5FFF)".
std::string DescribeSegment(std::size_t index, const RomSegment& s) {
    return "segment " + std::to_string(index + 1) + " (" + Hex4(s.wStart) + " - " + Hex4(s.wEnd) +
           ")";
}

// True when the inclusive range lo - hi shares a word with `other`; a range with lo above hi
// counts as empty and overlaps nothing.
bool Overlaps(unsigned lo, unsigned hi, const RomSegment& other) {
    return lo <= hi && other.wStart <= hi && lo <= other.wEnd;
}

// One disk opener for the whole program, so the delegating constructor can hold a reference that
// outlives any builder.
const FileOpener& DiskFiles() {
    static const DiskFileOpener opener;
    return opener;
}

// Adds the operating system's text when an errno was recorded, a note when the file ran out before
// its reported length, and otherwise gives the path alone.
std::string FileErrorDetail(const FileError& e) {
    if (e.OsError() != 0) return e.Path() + ": " + std::strerror(e.OsError());
    if (e.Cause() == kCauseEndOfFile) return e.Path() + ": the file shrank while it was read";
    return e.Path();
}

// Only an exact length matches; a binary of 8193 bytes finds no layout and gets null.
const DefaultLayout* LayoutFor(std::uint64_t binaryLength) {
    for (const DefaultLayout& layout : kLayouts)
        if (layout.binaryLength == binaryLength) return &layout;
    return nullptr;
}

}  // namespace

// Takes the last four characters without looking for a dot: "game.bin" gives ".BIN", and a path of
// four characters or fewer is upper-cased whole.
std::string UpperExtension(std::string_view path) {
    std::string ext(path.size() > 4 ? path.substr(path.size() - 4) : path);
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

// The comparison is case-insensitive through UpperExtension, so "x.Rom" is accepted and "rom" is
// not.
bool IsAcceptedBinaryName(std::string_view path) {
    if (path.empty()) return false;
    const std::string ext = UpperExtension(path);
    return ext == ".BIN" || ext == ".ROM" || ext == ".ITV";
}

CRomBuilder::CRomBuilder(MessageSink& sink) : CRomBuilder(sink, DiskFiles()) {}

// Every attribute nibble starts clear and every range byte starts at 0x07, blocks 0 to 7, the
// whole 2K half-page; MarkRange then sets a first block in the high nibble and a last block in the
// low one.
CRomBuilder::CRomBuilder(MessageSink& sink, const FileOpener& opener)
    : m_nSegments(0), m_segments(), m_sink(sink), m_opener(opener) {
    std::fill(std::begin(m_pageAttr), std::end(m_pageAttr), std::uint8_t{0x00});
    std::fill(std::begin(m_pageRange), std::end(m_pageRange), std::uint8_t{0x07});
}

// ORs `flags` into the low nibble of the page's attribute byte for a lower half-page and into the
// high nibble for an upper half, stepping 0x800 words from `start` while below `end`. $5000 -
// $5FFF with flag 1 visits $5000 and $5800 and leaves page 5 at 0x11. The half-pages where the
// range starts or ends partway then get their first and last block in the range table.
void CRomBuilder::MarkRange(std::uint16_t start, std::uint16_t end, std::uint8_t flags) {
    // A range whose start is not below its end marks no attribute, but its start and end blocks
    // are still recorded below.
    if (start < end) {
        std::uint32_t a = start;
        do {
            std::uint8_t& attr = m_pageAttr[a >> 12];
            if (a & 0x800u)
                attr = static_cast<std::uint8_t>(attr | ((flags << 4) & 0xFF));
            else
                attr = static_cast<std::uint8_t>(attr | flags);
            // The counter is 32 bits wide, so stepping past $FFFF ends the loop instead of
            // wrapping to page 0.
            a += 0x800;
        } while (a <= 0xFFFF && a < end);
    }
    // Block within the half-page, 256 words each: $5100 is block 1 of range entry 5, so that
    // entry's high nibble becomes 1 and it reads 0x17 until an end is set.
    const unsigned startBlock = (start >> 8) & 7u;
    if (startBlock != 0) {
        std::uint8_t& range = m_pageRange[RangeIndex(start)];
        range = static_cast<std::uint8_t>(range | (startBlock << 4));
    }
    // An end inside a half-page replaces the low nibble: $52FF is block 2, turning 0x17 into 0x12;
    // an end at block 7 leaves the default.
    const unsigned endBlock = (end >> 8) & 7u;
    if (endBlock != 7) {
        std::uint8_t& range = m_pageRange[RangeIndex(end)];
        range = static_cast<std::uint8_t>((range & 0xF0u) | endBlock);
    }
}

// A record with no padding, as the fixed layouts use, whose ranges already start and end on block
// boundaries.
int CRomBuilder::WriteSegment(File& file, std::uint8_t* buffer, std::int32_t& position,
                              std::uint16_t start, std::uint16_t end, std::uint32_t count) {
    return WriteRecord(file, buffer, position, start, end, 0, count, 0);
}

// Writes at buffer + position with no bound of its own, so callers check capacity first. The
// record is two high address bytes, the lead zeros, `count` bytes read one at a time from the
// file's current position, the trail zeros and a big-endian CRC-16. Successive records therefore
// take successive parts of the binary, and bytes past its end are sent as zeros. On success
// position grows by 4 + leadZeros + count + trailZeros: 8196 for an 8192-byte record.
int CRomBuilder::WriteRecord(File& file, std::uint8_t* buffer, std::int32_t& position,
                             std::uint16_t start, std::uint16_t end, std::uint32_t leadZeros,
                             std::uint32_t count, std::uint32_t trailZeros) {
    // Returns 0 with no message; the configured path stores its reason in m_readErrorDetail
    // beforehand.
    if (start >= end) return 0;
    std::uint8_t* const record = buffer + position;
    record[0] = static_cast<std::uint8_t>(start >> 8);
    record[1] = static_cast<std::uint8_t>(end >> 8);

    const std::uint64_t length = file.GetLength();
    const std::uint64_t filePos = file.GetPosition();
    // Guarded so that a position past the length gives 0 remaining instead of an unsigned wrap.
    const std::uint64_t remaining = length > filePos ? length - filePos : 0;

    std::uint8_t* out = record + 2;
    std::memset(out, 0, leadZeros);
    out += leadZeros;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t byte = 0;
        if (i < remaining) {
            try {
                // Fewer bytes than the length promised: the file shrank.
                if (file.Read(&byte, 1) == 0) throw FileError(kCauseEndOfFile, 0, m_binaryPath);
            } catch (const FileError& e) {
                // Only errors from Read are handled here; whatever GetLength or GetPosition throws
                // is outside this handler and reaches BuildImage's.
                m_sink.ShowMessage(GetFileErrorText(e.Cause()), FileErrorDetail(e));
                return 0;
            }
        }
        *out++ = byte;
    }
    std::memset(out, 0, trailZeros);
    out += trailZeros;

    // The CRC covers the address bytes as well as payload and padding, 2 + lead + count + trail
    // bytes.
    const std::uint16_t crc = Crc16::Of(record, static_cast<std::size_t>(out - record));
    *out++ = static_cast<std::uint8_t>(crc >> 8);
    *out++ = static_cast<std::uint8_t>(crc & 0xFF);
    position += static_cast<std::int32_t>(out - record);
    return 1;
}

int CRomBuilder::EmitSegment(File& file, std::uint8_t* buffer, std::int32_t& position,
                             std::uint16_t start, std::uint16_t end, std::uint32_t count,
                             std::uint8_t flags) {
    // The tables are marked only after the record was written, so a failed read leaves them
    // unchanged.
    if (!WriteSegment(file, buffer, position, start, end, count)) return 0;
    MarkRange(start, end, flags);
    return 1;
}

// Writes the 16 attribute bytes, then the 32 range bytes, then their CRC-16 big-endian at offsets
// 48 and 49, 50 bytes in all as kTableBytes counts; the caller must have left that room.
void CRomBuilder::WriteAttributeTables(std::uint8_t* buffer, std::int32_t& position) {
    std::uint8_t* const tables = buffer + position;
    std::memcpy(tables, m_pageAttr, sizeof m_pageAttr);
    std::memcpy(tables + sizeof m_pageAttr, m_pageRange, sizeof m_pageRange);
    const std::uint16_t crc = Crc16::Of(tables, sizeof m_pageAttr + sizeof m_pageRange);
    tables[48] = static_cast<std::uint8_t>(crc >> 8);
    tables[49] = static_cast<std::uint8_t>(crc & 0xFF);
    position += static_cast<std::int32_t>(kTableBytes);
}

// A size equal to the capacity fits; a larger one shows the two sizes and returns false.
bool CRomBuilder::FitsCapacity(std::uint64_t size, std::uint32_t capacity) {
    if (size <= capacity) return true;
    m_sink.ShowMessage("The ROM image would be " + std::to_string(size) + " bytes, more than the " +
                       std::to_string(capacity) + " bytes the cartridge can take!");
    return false;
}

// A .rom is copied byte for byte with no header, records or tables added. Its length is checked
// against capacity before any read, and `length` is set only once every byte has arrived. Reads
// may return fewer bytes than asked, so the loop repeats, and a read of 0 means the file shrank.
int CRomBuilder::CopyRom(File& file, std::uint8_t* buffer, std::uint32_t capacity,
                         std::uint32_t* length) {
    const std::uint64_t size = file.GetLength();
    if (!FitsCapacity(size, capacity)) return 0;
    std::size_t copied = 0;
    while (copied < size) {
        try {
            const std::size_t n =
                file.Read(buffer + copied, static_cast<std::size_t>(size) - copied);
            if (n == 0) throw FileError(kCauseEndOfFile, 0, m_binaryPath);
            copied += n;
        } catch (const FileError& e) {
            m_sink.ShowMessage(GetFileErrorText(e.Cause()), FileErrorDetail(e));
            return 0;
        }
    }
    *length = static_cast<std::uint32_t>(size);
    return 1;
}

int CRomBuilder::WriteConfiguredSegments(File& binary, std::uint8_t* buffer,
                                         std::int32_t& position) {
    // Header, then the segment count and its bitwise complement: 3 segments give 0x03 and 0xFC.
    buffer[0] = kImageHeader;
    buffer[1] = static_cast<std::uint8_t>(m_nSegments & 0xFF);
    buffer[2] = static_cast<std::uint8_t>(buffer[1] ^ 0xFF);
    position = 3;
    for (std::uint32_t i = 0; i < m_nSegments; ++i) {
        const RomSegment& s = m_segments[i];
        // WriteRecord refuses such a segment without a message, so the reason is stored for
        // ReadErrorDetail before the call.
        if (s.wStart >= s.wEnd) m_readErrorDetail = DescribeRefusal(i);
        if (!WriteRecord(binary, buffer, position, s.wStart, s.wEnd, LeadZeros(s), DataBytes(s),
                         TrailZeros(s)))
            return 0;
    }
    return 1;
}

int CRomBuilder::WriteDefaultLayout(File& binary, std::uint8_t* buffer, std::uint32_t capacity,
                                    std::int32_t& position) {
    const std::uint64_t size = binary.GetLength();
    if (const DefaultLayout* found = LayoutFor(size)) {
        const DefaultLayout& layout = *found;
        // The room counted is the 3 header bytes, the 50 table bytes and each record's data plus
        // its 4 address and CRC bytes: a 32768-byte binary needs 53 + 16388 + 8196 + 8196 = 32833.
        std::uint64_t imageSize = 3 + kTableBytes;
        for (std::uint8_t r = 0; r < layout.records; ++r) imageSize += 4u + layout.record[r].count;
        if (!FitsCapacity(imageSize, capacity)) return 0;
        buffer[0] = kImageHeader;
        buffer[1] = layout.records;
        buffer[2] = static_cast<std::uint8_t>(layout.records ^ 0xFF);
        position = 3;
        for (std::uint8_t r = 0; r < layout.records; ++r) {
            // Every fixed-layout record is marked mapped in the page tables.
            const LayoutRecord& rec = layout.record[r];
            if (!EmitSegment(binary, buffer, position, rec.start, rec.end, rec.count, kFlagMapped))
                return 0;
        }
        return 1;
    }
    buffer[0] = kImageHeader;  // all that a refused size leaves
    m_sink.ShowMessage("Bad File size!", m_binaryPath + " is " + CountText(size, "byte") +
                                             "; without a configuration a binary must be "
                                             "8192, 16384, 24576 or 32768 bytes");
    return 0;
}

// Refuses, before anything is written, a list whose padding to whole blocks
// would cover another segment or whose records would not fit. Only records up
// to the first segment the writer refuses count.
bool CRomBuilder::CheckConfiguredSegments(std::uint32_t capacity) {
    // Starts from the 53 bytes of header and tables; each record adds its 4 address and CRC bytes
    // and its padded data.
    std::uint64_t size = 3 + kTableBytes;
    for (std::uint32_t i = 0; i < m_nSegments; ++i) {
        const RomSegment& s = m_segments[i];
        // Stops where WriteConfiguredSegments would stop, so later segments are neither checked
        // nor counted, though valid ones still take part below as the other side of the
        // comparison.
        if (s.wStart >= s.wEnd) break;
        // The padded extent: $5010 - $50EF becomes $5000 - $50FF.
        const unsigned blockStart = s.wStart & 0xFF00u;
        const unsigned blockEnd = s.wEnd | 0x00FFu;
        for (std::uint32_t j = 0; j < m_nSegments; ++j) {
            const RomSegment& other = m_segments[j];
            if (j == i || other.wStart >= other.wEnd) continue;
            // Only padding that exists is tested, so wStart - 1 and wEnd + 1 stay in range. A
            // neighbour $5000 - $500F lies inside the lead padding of $5010 - $50EF and refuses
            // the list.
            if ((LeadZeros(s) != 0 && Overlaps(blockStart, s.wStart - 1u, other)) ||
                (TrailZeros(s) != 0 && Overlaps(s.wEnd + 1u, blockEnd, other))) {
                m_sink.ShowMessage("The " + DescribeSegment(i, s) +
                                   " must be padded to whole 256-word blocks, which would cover " +
                                   DescribeSegment(j, other) + "!");
                return false;
            }
        }
        size += 4u + LeadZeros(s) + DataBytes(s) + TrailZeros(s);
    }
    return FitsCapacity(size, capacity);
}

// Which entry gave the refused segment `index`, and why the writer refuses it.
std::string CRomBuilder::DescribeRefusal(std::uint32_t index) const {
    const RomSegment& s = m_segments[index];
    const SegmentSource& from = m_sources[index];
    // A segment with no recorded entry is named by its number alone.
    if (!from.known) return "The " + DescribeSegment(index, s) + " does not end above its start.";
    // Without a configuration path the location reads "line N", otherwise "path:N".
    const std::string where = (m_configPath.empty() ? "line " : m_configPath + ":") +
                              std::to_string(from.line) + ": the " + std::string(from.header) +
                              " entry " + Hex4(static_cast<unsigned>(from.first)) + " - " +
                              Hex4(static_cast<unsigned>(from.last)) + " = " +
                              Hex4(static_cast<unsigned>(from.target));
    // An entry whose last address is above its first, yet whose segment does not end above its
    // start, is reported as running past $FFFF.
    if (from.last > from.first)
        return where + " wraps past $FFFF (segment " + Hex4(s.wStart) + " - " + Hex4(s.wEnd) + ")";
    return where + " gives a segment whose start " + Hex4(s.wStart) + " is not below its end " +
           Hex4(s.wEnd);
}

void CRomBuilder::Note(BuildNote::Kind kind, unsigned line, std::string text) {
    // Notes are attributed to the configuration file; without a BuildNotes they are dropped.
    if (m_notes) m_notes->Add(BuildNote{kind, m_configPath, line, std::move(text)});
}

// The format lets a binary end before its segments do, and stored files rely
// on that; the zeros sent in its place are more often a truncated file than
// intent, so they are counted.
void CRomBuilder::WarnZeroFill(std::uint64_t binaryLength) {
    std::uint64_t wanted = 0;
    // Counts data words only, since block padding is zero by design: segments of 8192 bytes in all
    // against a 6000-byte binary warn of 2192 zero-filled bytes.
    for (std::uint32_t i = 0; i < m_nSegments; ++i) wanted += DataBytes(m_segments[i]);
    if (!m_notes || binaryLength >= wanted) return;
    m_notes->Add(BuildNote{BuildNote::Kind::kWarning, m_binaryPath, 0,
                           CountText(wanted - binaryLength, "byte") + " zero-filled (the " +
                               "segments take " + CountText(wanted, "byte") +
                               ", the binary has " + std::to_string(binaryLength) + ")"});
}

// Called when a configuration gave no segment and the build falls back to the fixed layouts. The
// note names the layout that applies, or says that none fits, in which case WriteDefaultLayout
// then refuses the binary. A 24576-byte binary lists "$5000 - $6FFF, $D000 - $DFFF".
void CRomBuilder::NoteUnusedConfiguration(std::uint64_t binaryLength) {
    const DefaultLayout* layout = LayoutFor(binaryLength);
    if (!layout) {
        Note(BuildNote::Kind::kNote, 0,
             "no segment in this file, and no fixed layout fits a binary of " +
                 CountText(binaryLength, "byte"));
        return;
    }
    std::string ranges;
    for (std::uint8_t r = 0; r < layout->records; ++r) {
        if (r != 0) ranges += ", ";
        ranges += Hex4(layout->record[r].start) + " - " + Hex4(layout->record[r].end);
    }
    Note(BuildNote::Kind::kNote, 0,
         "no segment in this file: the fixed layout of a " + std::to_string(binaryLength) +
             "-byte binary is used (" + ranges + ")");
}

// Segments that share words are both written, each with its own part of the
// binary; far more often than not an address was mistyped.
void CRomBuilder::WarnOverlaps(std::uint32_t firstNew, std::vector<BuildNote>& warnings) const {
    // Each segment from firstNew on is compared with every segment before it, so each pair is
    // reported once, under the later segment's line; segments whose start is not below their end
    // are skipped on either side.
    for (std::uint32_t j = firstNew; j < m_nSegments; ++j) {
        const RomSegment& later = m_segments[j];
        if (later.wStart >= later.wEnd) continue;  // refused when written
        for (std::uint32_t i = 0; i < j; ++i) {
            const RomSegment& earlier = m_segments[i];
            // Data words are compared here, not padding: $5000 - $50FF and $50FF - $51FF share one
            // word and warn.
            if (earlier.wStart >= earlier.wEnd || later.wStart > earlier.wEnd ||
                earlier.wStart > later.wEnd)
                continue;
            std::string text = "the " + std::string(m_sources[j].header) + " segment " +
                               Hex4(later.wStart) + " - " + Hex4(later.wEnd) + " overlaps ";
            // An earlier segment with no recorded entry is named by its number, counted from 1.
            text += m_sources[i].known ? "the " + std::string(m_sources[i].header) +
                                             " segment of line " + std::to_string(m_sources[i].line)
                                       : "segment " + std::to_string(i + 1);
            text += " (" + Hex4(earlier.wStart) + " - " + Hex4(earlier.wEnd) + ")";
            warnings.push_back(
                {BuildNote::Kind::kWarning, m_configPath, m_sources[j].line, std::move(text)});
        }
    }
}

// Opens the binary and copies a .rom as it is. Otherwise it checks room for header and tables,
// parses any configuration, checks and writes its segments or the fixed layout, and appends the
// tables. The paths are kept for messages, and m_readErrorDetail is cleared so it reflects this
// build alone; the tables and segment list are not reset here.
int CRomBuilder::BuildImage(std::string binaryPath, std::string configPath, std::uint8_t* buffer,
                            std::uint32_t capacity, std::uint32_t* length) {
    m_binaryPath = binaryPath;
    m_configPath = configPath;
    m_readErrorDetail.clear();
    int err = 0;
    std::unique_ptr<File> binary = m_opener.OpenRead(binaryPath, err);
    // Failing to open is reported with the same error text and detail as a failed read.
    if (!binary) {
        // Named as a configuration that cannot be opened is.
        const FileError e(CauseFromErrno(err), err, binaryPath);
        m_sink.ShowMessage(GetFileErrorText(e.Cause()), FileErrorDetail(e));
        return 0;
    }
    try {
        // A .rom skips the configuration, even when one is named.
        if (UpperExtension(binaryPath) == ".ROM") return CopyRom(*binary, buffer, capacity, length);

        // Header and tables alone; the routes check their records.
        if (!FitsCapacity(3 + kTableBytes, capacity)) return 0;

        // A configuration that the user named but that cannot be read would
        // silently give a different image: it fails the build instead.
        bool configured = false;
        if (!configPath.empty()) {
            std::unique_ptr<File> config = m_opener.OpenRead(configPath, err);
            if (!config) throw FileError(CauseFromErrno(err), err, configPath);
            // A configuration that yields no segment is not an error: it is noted and the fixed
            // layout is used.
            configured = ParseConfig(*config) != 0;
            if (!configured) NoteUnusedConfiguration(binary->GetLength());
        }

        std::int32_t position = 0;
        if (configured) {
            // The whole list is checked before anything is written, so nothing is written for a
            // refused list.
            if (!CheckConfiguredSegments(capacity)) return 0;
            if (!WriteConfiguredSegments(*binary, buffer, position)) return 0;
            // Reached only after every segment was written.
            WarnZeroFill(binary->GetLength());
        } else if (!WriteDefaultLayout(*binary, buffer, capacity, position)) {
            return 0;
        }
        // The tables follow the last record, and position then equals the image length.
        WriteAttributeTables(buffer, position);
        *length = static_cast<std::uint32_t>(position);
        return 1;
    } catch (const FileError& e) {
        m_sink.ShowMessage(GetFileErrorText(e.Cause()), FileErrorDetail(e));
    } catch (const ImageError& e) {
        m_sink.ShowMessage(e.what());
    }
    return 0;
}

}  // namespace kw
