/*
 * Checks Crc16 against fixed check values and against BitwiseCrc, a bit-at-a-time reference
 * written here: over every single byte and over a long pseudo-random buffer. It also shows that
 * feeding bytes through Add in pieces gives the same Value as Of over the whole input, and that a
 * fresh Crc16 holds kInitial.
 */
#include "image/crc16.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kw {
namespace {

// Bit-at-a-time reference: the table-driven form must agree with it byte for byte.
std::uint16_t BitwiseCrc(const std::vector<std::uint8_t>& data) {
    // The register starts at 0xFFFF, so an empty input leaves exactly 0xFFFF, as the third check
    // value expects.
    unsigned reg = 0xFFFF;
    for (std::uint8_t byte : data) {
        // Each byte enters the top eight bits, so bits are processed most significant first.
        reg ^= static_cast<unsigned>(byte) << 8;
        // When a set top bit is shifted out, the polynomial 0x1021 is folded in; otherwise the
        // register only shifts.
        for (int bit = 0; bit < 8; ++bit) reg = (reg & 0x8000) ? (reg << 1) ^ 0x1021 : reg << 1;
        // unsigned is wider than 16 bits, so this mask drops bits shifted past bit 15 before the
        // next 0x8000 test.
        reg &= 0xFFFF;
    }
    return static_cast<std::uint16_t>(reg);
}

std::vector<std::uint8_t> AsBytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

TEST(Crc16, CheckValues) {
    struct Case {
        std::string input;
        std::uint16_t crc;
    };
    const Case cases[] = {
        {"123456789", 0x29B1},
        {"abc", 0x514A},
        {"", 0xFFFF},  // nothing folded in: the initial register
    };
    for (const Case& c : cases) {
        auto data = AsBytes(c.input);
        EXPECT_EQ(Crc16::Of(data.data(), data.size()), c.crc) << '"' << c.input << '"';
    }
}

TEST(Crc16, EverySingleByteMatchesBitwiseReference) {
    // Each of the 256 byte values is fed alone from the initial register, so every one-byte step
    // is compared.
    for (unsigned b = 0; b < 256; ++b) {
        std::vector<std::uint8_t> one{static_cast<std::uint8_t>(b)};
        EXPECT_EQ(Crc16::Of(one.data(), 1), BitwiseCrc(one)) << "byte " << b;
    }
}

TEST(Crc16, LongPatternMatchesBitwiseReference) {
    // The generator's seed is fixed, so a mismatch over these 70000 bytes repeats on every run.
    std::vector<std::uint8_t> data(70000);
    std::uint32_t x = 12345;
    for (auto& b : data) {
        x = x * 1103515245u + 12345u;
        // Bits 16 to 23 are taken because the low bits of this kind of generator repeat with a
        // short period.
        b = static_cast<std::uint8_t>(x >> 16);
    }
    EXPECT_EQ(Crc16::Of(data.data(), data.size()), BitwiseCrc(data));
}

TEST(Crc16, PiecewiseEqualsWhole) {
    auto data = AsBytes("123456789");
    Crc16 crc;
    // The split of 4, 1 and 4 bytes uses both Add overloads and still must give the whole string's
    // check value.
    crc.Add(data.data(), 4);
    crc.Add(data[4]);
    crc.Add(data.data() + 5, 4);
    EXPECT_EQ(crc.Value(), 0x29B1);
    EXPECT_EQ(Crc16().Value(), Crc16::kInitial);
}

}  // namespace
}  // namespace kw
