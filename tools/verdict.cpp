/*
 * Turns one Reception into the report printed at the end, as a single JSON object on one line or
 * as plain lines, and picks the exit status that goes with it. Compare finds the first byte that
 * differs within the shorter of the received and expected data. MakeVerdict parses the received
 * bytes as a ROM image and builds the text from that parse, the optional comparison and the port
 * checks, which are written as "unknown" when they could not be seen.
 */
#include "verdict.h"

#include <cstdio>

#include "image/rom_parser.h"

namespace kw::sim {

namespace {

// snprintf writes at most 255 characters and a terminator into the fixed buffer, so longer output
// stops there.
std::string Format(const char* format, auto... args) {
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

std::string ComparisonText(const Comparison& cmp, const std::vector<std::uint8_t>& received,
                           const std::vector<std::uint8_t>& expected) {
    // An exact match needs no differing byte and equal sizes.
    if (cmp.Match(received.size())) return Format("matches %s byte for byte\n", cmp.path.c_str());
    if (cmp.firstDifference) {
        const std::size_t at = *cmp.firstDifference;
        // The offset is below both sizes, because Compare only sets it inside the common length.
        return Format("differs from %s at offset %zu: received 0x%02X, expected 0x%02X\n",
                      cmp.path.c_str(), at, received[at], expected[at]);
    }
    // No byte differs but the sizes do, e.g. "100 of the 4096 bytes of x.rom arrived".
    return Format("%zu of the %zu bytes of %s arrived, no byte differs\n", received.size(),
                  cmp.expectedSize, cmp.path.c_str());
}

// The result starts with a comma because it is appended inside the object MakeVerdict has already
// opened.
std::string ComparisonJson(const Comparison& cmp, std::size_t receivedSize) {
    return ",\"expect\":{\"path\":" + JsonString(cmp.path) +
           Format(",\"size\":%zu,\"match\":%s,\"firstDifference\":", cmp.expectedSize,
                  cmp.Match(receivedSize) ? "true" : "false") +
           (cmp.firstDifference ? std::to_string(*cmp.firstDifference) : "null") + "}";
}

const char* ExclusiveWord(const Reception& rx) {
    if (!rx.leftExclusive) return "unknown";
    return *rx.leftExclusive ? "SET" : "clear";
}

const char* SettingsWord(const Reception& rx) {
    if (!rx.settingsAsFound) return "unknown";
    return *rx.settingsAsFound ? "as found" : "CHANGED";
}

}  // namespace

Comparison Compare(const std::vector<std::uint8_t>& received, const std::string& expectPath,
                   const std::vector<std::uint8_t>& expected) {
    // firstDifference stays empty when one vector is a prefix of the other, including when either
    // is empty.
    Comparison cmp{expectPath, expected.size(), std::nullopt};
    const std::size_t common = std::min(received.size(), expected.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (received[i] != expected[i]) {
            cmp.firstDifference = i;
            break;
        }
    }
    return cmp;
}

Verdict MakeVerdict(const Reception& rx, const SimOptions& options,
                    const std::optional<Comparison>& comparison,
                    const std::vector<std::uint8_t>& expected) {
    const ParsedImage image = ParseRomImage(rx.bytes.data(), rx.bytes.size());
    Verdict verdict;
    // With --expect only an exact match exits 0; without it a well-formed image does.
    verdict.exitStatus =
        (comparison ? comparison->Match(rx.bytes.size()) : image.WellFormed()) ? 0 : 1;
    // Ten bits a byte: 1000 bytes at 9600 baud take 10 × 1000 / 9600 ≈ 1.042 s.
    const double lineTime =
        options.lineRate ? 10.0 * static_cast<double>(rx.bytes.size()) / options.lineRate : 0.0;
    if (options.json) {
        std::string imageJson = DescribeImageJson(image);
        // The trailing newline is dropped so the image JSON nests inside this object, which ends
        // with "}\n" below.
        if (!imageJson.empty() && imageJson.back() == '\n') imageJson.pop_back();
        const double lastByteUnix =
            rx.bytes.empty()
                ? 0.0
                : std::chrono::duration<double>(rx.lastByteWall.time_since_epoch()).count();
        verdict.text = Format(
            "{\"stop\":\"%s\",\"received\":%zu,\"seconds\":%.6f,\"lastByteUnix\":%.6f,"
            "\"lineRate\":%u,\"lineSeconds\":%.6f",
            StopReasonName(rx.reason), rx.bytes.size(), rx.Seconds(), lastByteUnix,
            options.lineRate, lineTime);
        if (comparison) verdict.text += ComparisonJson(*comparison, rx.bytes.size());
        verdict.text += std::string(",\"portSettings\":\"") + SettingsWord(rx) + "\"";
        verdict.text += ",\"leftLockFile\":" + JsonString(rx.leftLockFile);
        verdict.text += std::string(",\"exclusive\":\"") + ExclusiveWord(rx) + "\"";
        verdict.text += ",\"image\":" + imageJson + "}\n";
        return verdict;
    }
    verdict.text = Format("received %zu bytes in %.3f s (stopped: %s)\n", rx.bytes.size(),
                          rx.Seconds(), StopReasonName(rx.reason));
    if (options.lineRate)
        verdict.text += Format("line time at %u baud: %.3f s\n", options.lineRate, lineTime);
    verdict.text += DescribeImage(image);
    if (comparison) verdict.text += ComparisonText(*comparison, rx.bytes, expected);
    verdict.text += std::string("port settings: ") + SettingsWord(rx) + "\n";
    verdict.text +=
        "port lock: " + (rx.leftLockFile.empty() ? "none" : "LEFT " + rx.leftLockFile) + "\n";
    verdict.text += std::string("port exclusive: ") + ExclusiveWord(rx) + "\n";
    return verdict;
}

}  // namespace kw::sim
