#include "rom_builder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "crc16.h"

namespace kw {

namespace {

struct LayoutRecord {
    std::uint16_t start;
    std::uint16_t end;
    std::uint32_t count;
};

struct DefaultLayout {
    std::uint64_t binaryLength;
    std::uint8_t records;
    LayoutRecord record[3];
};

constexpr DefaultLayout kLayouts[] = {
    {8192, 1, {{0x5000, 0x5FFF, 8192}}},
    {16384, 1, {{0x5000, 0x6FFF, 16384}}},
    {24576, 2, {{0x5000, 0x6FFF, 16384}, {0xD000, 0xDFFF, 8192}}},
    {32768, 3, {{0x5000, 0x6FFF, 16384}, {0xD000, 0xDFFF, 8192}, {0xF000, 0xFFFF, 8192}}},
};

std::size_t RangeIndex(std::uint16_t address) {
    return 16u * ((address >> 11) & 1u) + (address >> 12);
}

// The cartridge takes a record's length from its address bytes, whole
// 256-word blocks only: words before the start and after the end of an
// unaligned segment are sent as zeros.
std::uint32_t LeadZeros(const RomSegment& s) { return 2u * (s.wStart & 0xFFu); }
std::uint32_t TrailZeros(const RomSegment& s) { return 2u * (0xFFu - (s.wEnd & 0xFFu)); }
std::uint32_t DataBytes(const RomSegment& s) { return 2u * (s.wEnd - s.wStart + 1u); }

std::string Hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "$%04X", value & 0xFFFFu);
    return text;
}

std::string DescribeSegment(std::size_t index, const RomSegment& s) {
    return "segment " + std::to_string(index + 1) + " (" + Hex4(s.wStart) + " - " + Hex4(s.wEnd) +
           ")";
}

bool Overlaps(unsigned lo, unsigned hi, const RomSegment& other) {
    return lo <= hi && other.wStart <= hi && lo <= other.wEnd;
}

const FileOpener& DiskFiles() {
    static const DiskFileOpener opener;
    return opener;
}

std::string FileErrorDetail(const FileError& e) {
    if (e.OsError() == 0) return e.Path();
    return e.Path() + ": " + std::strerror(e.OsError());
}

}  // namespace

std::string UpperExtension(std::string_view path) {
    std::string ext(path.size() > 4 ? path.substr(path.size() - 4) : path);
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

bool IsAcceptedBinaryName(std::string_view path) {
    if (path.empty()) return false;
    const std::string ext = UpperExtension(path);
    return ext == ".BIN" || ext == ".ROM" || ext == ".ITV";
}

CRomBuilder::CRomBuilder(MessageSink& sink) : CRomBuilder(sink, DiskFiles()) {}

CRomBuilder::CRomBuilder(MessageSink& sink, const FileOpener& opener)
    : m_nSegments(0), m_segments(), m_sink(sink), m_opener(opener) {
    std::fill(std::begin(m_pageAttr), std::end(m_pageAttr), std::uint8_t{0x00});
    std::fill(std::begin(m_pageRange), std::end(m_pageRange), std::uint8_t{0x07});
}

void CRomBuilder::MarkRange(std::uint16_t start, std::uint16_t end, std::uint8_t flags) {
    if (start < end) {
        std::uint32_t a = start;
        do {
            std::uint8_t& attr = m_pageAttr[a >> 12];
            if (a & 0x800u)
                attr = static_cast<std::uint8_t>(attr | ((flags << 4) & 0xFF));
            else
                attr = static_cast<std::uint8_t>(attr | flags);
            a += 0x800;
        } while (a <= 0xFFFF && a < end);
    }
    const unsigned startBlock = (start >> 8) & 7u;
    if (startBlock != 0) {
        std::uint8_t& range = m_pageRange[RangeIndex(start)];
        range = static_cast<std::uint8_t>(range | (startBlock << 4));
    }
    const unsigned endBlock = (end >> 8) & 7u;
    if (endBlock != 7) {
        std::uint8_t& range = m_pageRange[RangeIndex(end)];
        range = static_cast<std::uint8_t>((range & 0xF0u) | endBlock);
    }
}

int CRomBuilder::WriteSegment(File& file, std::uint8_t* buffer, std::int32_t& position,
                              std::uint16_t start, std::uint16_t end, std::uint32_t count) {
    return WriteRecord(file, buffer, position, start, end, 0, count, 0);
}

int CRomBuilder::WriteRecord(File& file, std::uint8_t* buffer, std::int32_t& position,
                             std::uint16_t start, std::uint16_t end, std::uint32_t leadZeros,
                             std::uint32_t count, std::uint32_t trailZeros) {
    if (start >= end) return 0;
    std::uint8_t* const record = buffer + position;
    record[0] = static_cast<std::uint8_t>(start >> 8);
    record[1] = static_cast<std::uint8_t>(end >> 8);

    const std::uint64_t length = file.GetLength();
    const std::uint64_t filePos = file.GetPosition();
    const std::uint64_t remaining = length > filePos ? length - filePos : 0;

    std::uint8_t* out = record + 2;
    std::memset(out, 0, leadZeros);
    out += leadZeros;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t byte = 0;
        if (i < remaining) {
            try {
                if (file.Read(&byte, 1) == 0) byte = 0;
            } catch (const FileError& e) {
                m_sink.ShowMessage(GetFileErrorText(e.Cause()), FileErrorDetail(e));
                return 0;
            }
        }
        *out++ = byte;
    }
    std::memset(out, 0, trailZeros);
    out += trailZeros;

    const std::uint16_t crc = Crc16::Of(record, static_cast<std::size_t>(out - record));
    *out++ = static_cast<std::uint8_t>(crc >> 8);
    *out++ = static_cast<std::uint8_t>(crc & 0xFF);
    position += static_cast<std::int32_t>(out - record);
    return 1;
}

int CRomBuilder::EmitSegment(File& file, std::uint8_t* buffer, std::int32_t& position,
                             std::uint16_t start, std::uint16_t end, std::uint32_t count,
                             std::uint8_t flags) {
    if (!WriteSegment(file, buffer, position, start, end, count)) return 0;
    MarkRange(start, end, flags);
    return 1;
}

void CRomBuilder::WriteAttributeTables(std::uint8_t* buffer, std::int32_t& position) {
    std::uint8_t* const tables = buffer + position;
    std::memcpy(tables, m_pageAttr, sizeof m_pageAttr);
    std::memcpy(tables + sizeof m_pageAttr, m_pageRange, sizeof m_pageRange);
    const std::uint16_t crc = Crc16::Of(tables, sizeof m_pageAttr + sizeof m_pageRange);
    tables[48] = static_cast<std::uint8_t>(crc >> 8);
    tables[49] = static_cast<std::uint8_t>(crc & 0xFF);
    position += static_cast<std::int32_t>(kTableBytes);
}

bool CRomBuilder::FitsCapacity(std::uint64_t size, std::uint32_t capacity) {
    if (size <= capacity) return true;
    m_sink.ShowMessage("The ROM image would be " + std::to_string(size) + " bytes, more than the " +
                       std::to_string(capacity) + " bytes the cartridge can take!");
    return false;
}

int CRomBuilder::CopyRom(File& file, std::uint8_t* buffer, std::uint32_t capacity,
                         std::uint32_t* length) {
    const std::uint64_t size = file.GetLength();
    if (!FitsCapacity(size, capacity)) return 0;
    std::size_t copied = 0;
    while (copied < size) {
        try {
            const std::size_t n =
                file.Read(buffer + copied, static_cast<std::size_t>(size) - copied);
            if (n == 0) throw FileError(kCauseEndOfFile, 0, "file shrank while being read");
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
    buffer[0] = kImageHeader;
    buffer[1] = static_cast<std::uint8_t>(m_nSegments & 0xFF);
    buffer[2] = static_cast<std::uint8_t>(buffer[1] ^ 0xFF);
    position = 3;
    for (std::uint32_t i = 0; i < m_nSegments; ++i) {
        const RomSegment& s = m_segments[i];
        if (!WriteRecord(binary, buffer, position, s.wStart, s.wEnd, LeadZeros(s), DataBytes(s),
                         TrailZeros(s)))
            return 0;
    }
    return 1;
}

int CRomBuilder::WriteDefaultLayout(File& binary, std::uint8_t* buffer, std::uint32_t capacity,
                                    std::int32_t& position) {
    const std::uint64_t size = binary.GetLength();
    for (const DefaultLayout& layout : kLayouts) {
        if (layout.binaryLength != size) continue;
        std::uint64_t imageSize = 3 + kTableBytes;
        for (std::uint8_t r = 0; r < layout.records; ++r) imageSize += 4u + layout.record[r].count;
        if (!FitsCapacity(imageSize, capacity)) return 0;
        buffer[0] = kImageHeader;
        buffer[1] = layout.records;
        buffer[2] = static_cast<std::uint8_t>(layout.records ^ 0xFF);
        position = 3;
        for (std::uint8_t r = 0; r < layout.records; ++r) {
            const LayoutRecord& rec = layout.record[r];
            if (!EmitSegment(binary, buffer, position, rec.start, rec.end, rec.count, kFlagMapped))
                return 0;
        }
        return 1;
    }
    buffer[0] = kImageHeader;  // all that a refused size leaves
    m_sink.ShowMessage("Bad File size!");
    return 0;
}

// Refuses, before anything is written, a list whose padding to whole blocks
// would cover another segment or whose records would not fit. Only records up
// to the first segment the writer refuses count.
bool CRomBuilder::CheckConfiguredSegments(std::uint32_t capacity) {
    std::uint64_t size = 3 + kTableBytes;
    for (std::uint32_t i = 0; i < m_nSegments; ++i) {
        const RomSegment& s = m_segments[i];
        if (s.wStart >= s.wEnd) break;
        const unsigned blockStart = s.wStart & 0xFF00u;
        const unsigned blockEnd = s.wEnd | 0x00FFu;
        for (std::uint32_t j = 0; j < m_nSegments; ++j) {
            const RomSegment& other = m_segments[j];
            if (j == i || other.wStart >= other.wEnd) continue;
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

int CRomBuilder::BuildImage(std::string binaryPath, std::string configPath, std::uint8_t* buffer,
                            std::uint32_t capacity, std::uint32_t* length) {
    int err = 0;
    std::unique_ptr<File> binary = m_opener.OpenRead(binaryPath, err);
    if (!binary) return 0;
    try {
        if (UpperExtension(binaryPath) == ".ROM") return CopyRom(*binary, buffer, capacity, length);

        // Header and tables alone; the routes check their records.
        if (!FitsCapacity(3 + kTableBytes, capacity)) return 0;

        bool configured = false;
        if (!configPath.empty()) {
            std::unique_ptr<File> config = m_opener.OpenRead(configPath, err);
            if (config) configured = ParseConfig(*config) != 0;
        }

        std::int32_t position = 0;
        if (configured) {
            if (!CheckConfiguredSegments(capacity)) return 0;
            if (!WriteConfiguredSegments(*binary, buffer, position)) return 0;
        } else if (!WriteDefaultLayout(*binary, buffer, capacity, position)) {
            return 0;
        }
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
