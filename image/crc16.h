#pragma once

#include <cstddef>
#include <cstdint>

namespace kw {

// CRC-16/CCITT-FALSE: polynomial 0x1021, initial 0xFFFF, MSB first, no final XOR.
class Crc16 {
public:
    static constexpr std::uint16_t kInitial = 0xFFFF;

    void Add(std::uint8_t byte) {
        m_value = static_cast<std::uint16_t>(kTable[(m_value >> 8) ^ byte] ^ (m_value << 8));
    }
    void Add(const std::uint8_t* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) Add(data[i]);
    }
    std::uint16_t Value() const { return m_value; }

    static std::uint16_t Of(const std::uint8_t* data, std::size_t size) {
        Crc16 crc;
        crc.Add(data, size);
        return crc.Value();
    }

private:
    static constexpr std::uint16_t Entry(unsigned i) {
        unsigned reg = i << 8;
        for (int bit = 0; bit < 8; ++bit) reg = (reg & 0x8000) ? (reg << 1) ^ 0x1021 : reg << 1;
        return static_cast<std::uint16_t>(reg);
    }
    static constexpr struct Table {
        std::uint16_t v[256];
        constexpr Table() : v{} {
            for (unsigned i = 0; i < 256; ++i) v[i] = Entry(i);
        }
        constexpr std::uint16_t operator[](unsigned i) const { return v[i]; }
    } kTable{};

    std::uint16_t m_value = kInitial;
};

}  // namespace kw
