#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kw {

namespace crc16_detail {
// Entry i is i << 8 shifted eight times through the polynomial 0x1021.
constexpr std::array<std::uint16_t, 256> MakeTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned reg = i << 8;
        for (int bit = 0; bit < 8; ++bit) reg = (reg & 0x8000u) ? (reg << 1) ^ 0x1021u : reg << 1;
        table[i] = static_cast<std::uint16_t>(reg);
    }
    return table;
}
inline constexpr std::array<std::uint16_t, 256> kTable = MakeTable();
}  // namespace crc16_detail

// CRC-16/CCITT-FALSE: polynomial 0x1021, initial 0xFFFF, MSB first, no final XOR.
class Crc16 {
  public:
    static constexpr std::uint16_t kInitial = 0xFFFF;

    void Add(std::uint8_t byte) {
        m_value = static_cast<std::uint16_t>(crc16_detail::kTable[(m_value >> 8) ^ byte] ^
                                             (m_value << 8));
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
    std::uint16_t m_value = kInitial;
};

}  // namespace kw
