// Feeds arbitrary bytes to the image parser and its renderings.
#include <cstdint>
#include <cstdlib>

#include "image/rom_parser.h"

namespace {

// Aborting makes the fuzzer keep the input as a crash.
void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const kw::ParsedImage image = kw::ParseRomImage(data, size);
    Check(image.size == size);
    for (const kw::ParseFault& fault : image.faults) {
        Check(fault.offset <= size);
        Check(!fault.what.empty());
        // Record indexes may be -1 up to 255.
        Check(fault.record >= -1 && fault.record < 256);
    }
    if (image.WellFormed()) {
        // A well-formed image is exactly its header, records and tables.
        std::size_t expected = 3 + 50;
        for (const kw::ParsedRecord& record : image.records) {
            Check(record.CrcGood());
            // Each record holds whole 512-byte pages from startHigh to endHigh inclusive: 0x50 to
            // 0x51 means 1024 bytes.
            Check(record.dataLength == 512u * (record.endHigh - record.startHigh + 1u));
            // Four bytes of each record stand outside its data.
            expected += 4 + record.dataLength;
        }
        Check(image.records.size() == image.count && image.count >= 1 && image.count <= 20);
        Check(image.hasTables && image.TableCrcGood());
        Check(expected == size);
    }
    // Both renderings must give text for any input, malformed or not.
    Check(!kw::DescribeImage(image).empty());
    Check(!kw::DescribeImageJson(image).empty());
    return 0;
}
