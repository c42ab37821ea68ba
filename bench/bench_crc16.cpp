#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "image/crc16.h"

namespace {

void BM_Crc16(benchmark::State& state) {
    std::vector<std::uint8_t> data(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31);
    for (auto _ : state) {
        benchmark::DoNotOptimize(kw::Crc16::Of(data.data(), data.size()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
// One record of the largest image, and a long run.
BENCHMARK(BM_Crc16)->Arg(131072)->Arg(1 << 24);

// Byte at a time, as a record is folded in while it is written.
void BM_Crc16ByteByByte(benchmark::State& state) {
    std::vector<std::uint8_t> data(131072);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31);
    for (auto _ : state) {
        kw::Crc16 crc;
        for (std::uint8_t byte : data) crc.Add(byte);
        benchmark::DoNotOptimize(crc.Value());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_Crc16ByteByByte);

}  // namespace
