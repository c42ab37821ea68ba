// The image as `kestrelwing-cli inspect` reads it, for the page's summary and
// memory map: the same parse, its text and the blocks it fills. One image at
// a time; what a call returns stays readable until the next kw_inspect.
#include <cstddef>
#include <cstdint>
#include <string>

#include "image/rom_map.h"
#include "image/rom_parser.h"

namespace {

kw::ParsedImage g_image;
kw::BlockMap g_map;
std::string g_inspectText;

bool IsBlock(int block) { return block >= 0 && block < static_cast<int>(kw::kMapBlocks); }

}  // namespace

extern "C" {

// Parses `length` bytes; 1 when the image is well-formed.
int kw_inspect(const std::uint8_t* data, std::size_t length) {
    g_image = kw::ParseRomImage(data, length);
    g_map = kw::MapBlocks(g_image);
    return g_image.WellFormed() ? 1 : 0;
}

// inspect's lines but the page tables, which the map draws: the size, the
// header, each record, the faults and the verdict.
const char* kw_inspect_text() {
    g_inspectText = kw::DescribeLayout(g_image) + kw::DescribeVerdict(g_image);
    return g_inspectText.c_str();
}

int kw_inspect_record_count() { return static_cast<int>(g_image.records.size()); }
// A record's words, "$5000 - $5FFF"; empty past the last record.
const char* kw_inspect_record_range(int record) {
    if (record < 0 || static_cast<std::size_t>(record) >= g_image.records.size()) return "";
    const kw::ParsedRecord& r = g_image.records[static_cast<std::size_t>(record)];
    g_inspectText = kw::BlockRangeText(r.startHigh, r.endHigh);
    return g_inspectText.c_str();
}

int kw_map_block_count() { return static_cast<int>(kw::kMapBlocks); }
int kw_map_blocks_per_page() { return static_cast<int>(kw::kBlocksPerPage); }
// The 0-based record whose data fills `block`, -1 for none.
int kw_map_block_segment(int block) {
    return IsBlock(block) ? g_map[static_cast<std::size_t>(block)].segment : -1;
}
// The page flags that reach `block`, as inspect's JSON gives a page's: 1
// mapped, 2 memory attribute, 8 bank switching.
int kw_map_block_flags(int block) {
    return IsBlock(block) ? g_map[static_cast<std::size_t>(block)].flags : 0;
}
// The words of blocks `first` to `last`, as a record's range is written.
const char* kw_map_range_text(int first, int last) {
    g_inspectText = kw::BlockRangeText(static_cast<unsigned>(first), static_cast<unsigned>(last));
    return g_inspectText.c_str();
}

}  // extern "C"
