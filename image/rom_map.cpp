/*
 * Builds the per-block map of a parsed image: each record claims its blocks in load order, then,
 * when tables parsed, each page's flags mark the blocks within its range.
 */
#include "rom_map.h"

namespace kw {

BlockMap MapBlocks(const ParsedImage& image) {
    BlockMap map;
    for (std::size_t r = 0; r < image.records.size(); ++r) {
        const ParsedRecord& record = image.records[r];
        for (unsigned b = record.startHigh; b <= record.endHigh; ++b)
            map[b].segment = static_cast<int>(r);
    }
    if (!image.hasTables) return map;
    for (unsigned b = 0; b < kMapBlocks; ++b) {
        const unsigned page = b / kBlocksPerPage;
        const unsigned inPage = b % kBlocksPerPage;
        // Example: block 0x2B is page 5, block 3 within it, and takes page 5's flags only if that
        // page's range covers 3.
        if (inPage >= image.PageFirstBlock(page) && inPage <= image.PageLastBlock(page))
            map[b].flags = image.PageFlags(page);
    }
    return map;
}

}  // namespace kw
