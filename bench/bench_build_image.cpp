/*
 * Times CRomBuilder::BuildImage on fixed inputs, first served from memory by ViewOpener and then
 * from files in a temporary folder, and records each case's image throughput and peak heap. Every
 * case names the exact image length a successful build must give. RunBuild ends the case with an
 * error on any other result or length.
 */
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/alloc_counter.h"
#include "bench/view_files.h"
#include "image/message_sink.h"
#include "image/rom_builder.h"

namespace {

class NullSink : public kw::MessageSink {
  public:
    using kw::MessageSink::ShowMessage;
    void ShowMessage(const std::string&, const std::string&) override {}
};

std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    // Bytes step by 7 and wrap at 256, so the data is not all zeros.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7);
    return bytes;
}

// Sixteen segments of 4096 words: 53 + 16 x 8196 = 131189 bytes, the largest
// configured image of whole segments under the capacity.
std::string NearCapacityConfig() {
    std::string text = "[mapping]\n";
    for (unsigned i = 0; i < 16; ++i) {
        char line[48];
        // Line i maps $i000-$iFFF onto the same addresses, e.g. i = 3 gives "$3000 - $3FFF =
        // $3000".
        std::snprintf(line, sizeof line, "$%04X - $%04X = $%04X\n", i * 0x1000u,
                      i * 0x1000u + 0xFFFu, i * 0x1000u);
        text += line;
    }
    return text;
}

void RunBuild(benchmark::State& state, const kw::FileOpener& opener, const char* binary,
              const char* config, std::uint32_t expectedLength) {
    NullSink sink;
    std::vector<std::uint8_t> buffer(kw::kImageCapacity);
    std::size_t peak = 0;
    for (auto _ : state) {
        kw::CRomBuilder builder(sink, opener);
        std::uint32_t length = 0;
        // Reset after the builder is made, so the peak counts only allocations made during
        // BuildImage; the caller's buffer was allocated earlier.
        kw::bench::ResetPeakBytes();
        const int result =
            builder.BuildImage(binary, config, buffer.data(), kw::kImageCapacity, &length);
        peak = std::max(peak, kw::bench::PeakBytesSinceReset());
        if (result != 1 || length != expectedLength) {
            state.SkipWithError("image not built");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    // Throughput counts the image bytes produced in each iteration.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(expectedLength));
    // Heap used by one build beyond the caller's buffer (the files are views).
    state.counters["peak_bytes"] = static_cast<double>(peak);
}

void BM_BuildRomPassthrough(benchmark::State& state) {
    kw::bench::ViewOpener opener;
    opener.Add("game.rom", Pattern(kw::kImageCapacity));
    RunBuild(state, opener, "game.rom", "", kw::kImageCapacity);
}
BENCHMARK(BM_BuildRomPassthrough)->Unit(benchmark::kMicrosecond);

void BM_BuildConfiguredNearCapacity(benchmark::State& state) {
    kw::bench::ViewOpener opener;
    opener.Add("game.bin", Pattern(16 * 8192));
    opener.Add("game.cfg", NearCapacityConfig());
    // Sixteen segments of 8192 bytes each take up the whole binary.
    RunBuild(state, opener, "game.bin", "game.cfg", 131189);
}
BENCHMARK(BM_BuildConfiguredNearCapacity)->Unit(benchmark::kMicrosecond);

void BM_BuildWholeAddressSpace(benchmark::State& state) {
    kw::bench::ViewOpener opener;
    opener.Add("game.bin", Pattern(131072));
    opener.Add("game.cfg", "[mapping]\n$0000 - $FFFF = $0000\n");
    // By the same count as for sixteen segments, one segment gives 53 + (131072 + 4) = 131129.
    RunBuild(state, opener, "game.bin", "game.cfg", 131129);
}
BENCHMARK(BM_BuildWholeAddressSpace)->Unit(benchmark::kMicrosecond);

void BM_BuildSizeRoute32768(benchmark::State& state) {
    kw::bench::ViewOpener opener;
    opener.Add("game.bin", Pattern(32768));
    // No configuration; the expected image is 65 bytes longer than the 32768 bytes of input.
    RunBuild(state, opener, "game.bin", "", 32833);
}
BENCHMARK(BM_BuildSizeRoute32768)->Unit(benchmark::kMicrosecond);

// The same builds from files on disk (page cache), as the command line does.
class DiskFiles {
  public:
    DiskFiles()
        : m_dir(std::filesystem::temp_directory_path() /
                ("kw_bench_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(m_dir);
    }
    // Removing the folder also removes every file Add wrote.
    ~DiskFiles() { std::filesystem::remove_all(m_dir); }
    DiskFiles(const DiskFiles&) = delete;
    DiskFiles& operator=(const DiskFiles&) = delete;

    std::string Add(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = m_dir / name;
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a build reads it.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

  private:
    std::filesystem::path m_dir;
};

void BM_BuildRomPassthroughFromDisk(benchmark::State& state) {
    DiskFiles files;
    const std::string rom = files.Add("game.rom", Pattern(kw::kImageCapacity));
    // Reads through DiskFileOpener, so opening and reading the files count in each build's time
    // and peak.
    RunBuild(state, kw::DiskFileOpener(), rom.c_str(), "", kw::kImageCapacity);
}
BENCHMARK(BM_BuildRomPassthroughFromDisk)->Unit(benchmark::kMicrosecond);

void BM_BuildConfiguredNearCapacityFromDisk(benchmark::State& state) {
    DiskFiles files;
    const std::string binary = files.Add("game.bin", Pattern(16 * 8192));
    const std::string config = files.Add("game.cfg", NearCapacityConfig());
    RunBuild(state, kw::DiskFileOpener(), binary.c_str(), config.c_str(), 131189);
}
BENCHMARK(BM_BuildConfiguredNearCapacityFromDisk)->Unit(benchmark::kMicrosecond);

}  // namespace
