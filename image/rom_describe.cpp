/*
 * Turns a ParsedImage into text for people or into one JSON object. The output covers the image
 * size, the header byte with its record count and check, and each record's offset, block range,
 * data length and CRC. It also covers the page tables when the image has them, then the faults
 * found and the overall verdict. DescribeImage joins the three text parts in that order, and
 * DescribeImageJson gives the same facts on a single line ending in a newline.
 */
#include <cstdio>

#include "count_text.h"
#include "rom_parser.h"

namespace kw {

namespace {

// Formats into a 160-byte stack buffer; as with snprintf, output beyond 159 characters is cut, so
// every format used here must stay within that.
std::string Format(const char* format, auto... args) {
    char text[160];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// Pages whose flags include every bit of `flag`, as "10 11 26".
std::string PagesWith(const ParsedImage& image, unsigned flag) {
    std::string pages;
    for (unsigned p = 0; p < 32; ++p) {
        // A flag of several bits needs all of them: with flag 3, a page whose flags are 0x1 is
        // left out.
        if ((image.PageFlags(p) & flag) != flag) continue;
        if (!pages.empty()) pages += ' ';
        pages += std::to_string(p);
    }
    // An empty list reads "none" rather than a blank.
    return pages.empty() ? "none" : pages;
}

// Bit and label of each of the four low attribute flags, in the order the text lists them.
constexpr struct {
    unsigned bit;
    const char* name;
} kFlagNames[] = {{1, "mapped"}, {2, "memattr"}, {4, "bit2"}, {8, "bankswitch"}};

}  // namespace

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) {
            out += Format("\\u%04x", static_cast<unsigned>(c));
            continue;
        }
        out += c;
    }
    return out + '"';
}

// Block numbers are address high bytes, masked to one byte, so blocks 0x50 and 0x5F read "$5000 -
// $5FFF".
std::string BlockRangeText(unsigned firstBlock, unsigned lastBlock) {
    return Format("$%02X00 - $%02XFF", firstBlock & 0xFFu, lastBlock & 0xFFu);
}

std::string DescribeLayout(const ParsedImage& image) {
    std::string out = "image: " + CountText(image.size, "byte") + "\n";
    // The header line needs the three header bytes, so an image shorter than that has none.
    if (image.size >= 3)
        out += Format("header: 0x%02X, %s (check 0x%02X)\n", image.header,
                      CountText(image.count, "record").c_str(), image.countCheck);
    for (std::size_t r = 0; r < image.records.size(); ++r) {
        const ParsedRecord& rec = image.records[r];
        out += Format("record %zu at offset %zu: %s, %zu data bytes, CRC 0x%04X %s\n", r + 1,
                      rec.offset, BlockRangeText(rec.startHigh, rec.endHigh).c_str(),
                      rec.dataLength, rec.storedCrc, rec.CrcGood() ? "good" : "BAD");
    }
    return out;
}

std::string DescribeTables(const ParsedImage& image) {
    if (!image.hasTables) return std::string();
    std::string out;
    // One line per flag lists its pages, then the range table prints eight pages per row as
    // page:first-last.
    for (const auto& flag : kFlagNames)
        out += Format("pages %-10s: %s\n", flag.name, PagesWith(image, flag.bit).c_str());
    out += "range table (page: first-last block):";
    for (unsigned p = 0; p < 32; ++p) {
        if (p % 8 == 0) out += "\n ";
        out += Format(" %2u:%u-%u", p, image.PageFirstBlock(p), image.PageLastBlock(p));
    }
    return out + Format("\ntable CRC: 0x%04X %s\n", image.storedTableCrc,
                        image.TableCrcGood() ? "good" : "BAD");
}

std::string DescribeVerdict(const ParsedImage& image) {
    std::string out;
    for (const ParseFault& f : image.faults)
        out += "fault at offset " + std::to_string(f.offset) + ": " + f.what + "\n";
    // Every fault is listed by offset before the verdict, which depends on WellFormed alone.
    return out + (image.WellFormed() ? "well-formed\n" : "MALFORMED\n");
}

std::string DescribeImage(const ParsedImage& image) {
    return DescribeLayout(image) + DescribeTables(image) + DescribeVerdict(image);
}

std::string DescribeImageJson(const ParsedImage& image) {
    std::string out = Format(
        "{\"size\":%zu,\"wellFormed\":%s,\"header\":%u,\"count\":%u,"
        "\"countCheck\":%u,\"records\":[",
        image.size, image.WellFormed() ? "true" : "false", image.header, image.count,
        image.countCheck);
    for (std::size_t r = 0; r < image.records.size(); ++r) {
        const ParsedRecord& rec = image.records[r];
        out += Format(
            "%s{\"record\":%zu,\"offset\":%zu,\"startHigh\":%u,\"endHigh\":%u,"
            "\"dataLength\":%zu,\"crc\":%u,\"computedCrc\":%u,\"crcGood\":%s}",
            r ? "," : "", r + 1, rec.offset, rec.startHigh, rec.endHigh, rec.dataLength,
            rec.storedCrc, rec.computedCrc, rec.CrcGood() ? "true" : "false");
    }
    out += "]";
    // The pages array and table CRC keys appear only when the image has tables, so a reader must
    // treat them as optional.
    if (image.hasTables) {
        out += ",\"pages\":[";
        for (unsigned p = 0; p < 32; ++p)
            out += Format("%s{\"page\":%u,\"flags\":%u,\"firstBlock\":%u,\"lastBlock\":%u}",
                          p ? "," : "", p, image.PageFlags(p), image.PageFirstBlock(p),
                          image.PageLastBlock(p));
        out += Format("],\"tableCrc\":%u,\"computedTableCrc\":%u,\"tableCrcGood\":%s",
                      image.storedTableCrc, image.computedTableCrc,
                      image.TableCrcGood() ? "true" : "false");
    }
    out += ",\"faults\":[";
    for (std::size_t i = 0; i < image.faults.size(); ++i) {
        const ParseFault& f = image.faults[i];
        // Numbered from 1, as the text numbers records; null outside any.
        const std::string record = f.record < 0 ? "null" : std::to_string(f.record + 1);
        out += Format("%s{\"offset\":%zu,\"record\":%s,\"what\":", i ? "," : "", f.offset,
                      record.c_str()) +
               JsonString(f.what) + "}";
    }
    // Closes the faults array and the object; the trailing newline keeps each image on one line.
    return out + "]}\n";
}

}  // namespace kw
