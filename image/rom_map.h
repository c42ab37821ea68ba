#pragma once

#include <array>
#include <cstdint>

#include "rom_parser.h"

namespace kw {

// The cartridge's 64K-word address space in blocks of 256 words, 8 blocks to
// a page of 2048 words.
inline constexpr unsigned kMapBlocks = 256;
inline constexpr unsigned kBlocksPerPage = 8;

// What a parsed image puts in one block.
struct BlockUse {
    // The 0-based record whose data lands here, -1 for none; of overlapping
    // records the last, as it is loaded last.
    int segment = -1;
    // Its page's flags (as ParsedImage::PageFlags), 0 outside the page's
    // block range, where they do not reach.
    std::uint8_t flags = 0;

    bool operator==(const BlockUse&) const = default;
};

using BlockMap = std::array<BlockUse, kMapBlocks>;

// Every block's use, from the records and tables that parsed.
BlockMap MapBlocks(const ParsedImage& image);

}  // namespace kw
