#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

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

// About `size` bytes of comment lines (each with a "$", "-" and "=", so every
// search must pass over them) and the entries of all four sections at the end.
std::string CommentHeavyConfig(std::size_t size) {
    const std::string line = "; old entry $1000 - $1FFF = $6000, kept for reference\r\n";
    std::string text = "[mapping]\n";
    text.reserve(size + 512);
    while (text.size() < size) text += line;
    text +=
        "$0000 - $1FFF = $5000\n$2000 - $2FFF = $D000\n"
        "[memattr]\n$D000 - $DFFF = 2\n"
        "[bankswitch]\n$F000 - $FFFF\n"
        "[preload]\n$3000 - $30FF = $8800\n";
    return text;
}

// About `size` bytes of [memattr] entries one to a line, no comments: every
// search finds its character within a few bytes, so the cost of a search that
// looks past it (for a ";") shows at once.
std::string EntryDenseConfig(std::size_t size) {
    std::string text =
        "[mapping]\n$0000 - $1FFF = $5000\n$2000 - $2FFF = $D000\n"
        "[preload]\n$3000 - $30FF = $8800\n[memattr]\n";
    text.reserve(size + 64);
    for (unsigned i = 0; text.size() < size; ++i) {
        char line[32];
        const unsigned start = (i * 0x100u) & 0xFF00u;
        std::snprintf(line, sizeof line, "$%04X - $%04X = %X\n", start, start | 0xFFu, i % 16);
        text += line;
    }
    text += "[bankswitch]\n$F000 - $FFFF\n";
    return text;
}

void BM_ParseConfig(benchmark::State& state, std::string (*makeConfig)(std::size_t)) {
    const std::string text = makeConfig(static_cast<std::size_t>(state.range(0)));
    NullSink sink;
    kw::bench::ViewOpener opener;
    std::size_t peak = 0;
    for (auto _ : state) {
        kw::bench::ViewFile file(text);
        kw::CRomBuilder builder(sink, opener);
        kw::bench::ResetPeakBytes();
        if (builder.ParseConfig(file) != 1 || builder.m_nSegments != 3) {
            state.SkipWithError("configuration not read");
            break;
        }
        peak = std::max(peak, kw::bench::PeakBytesSinceReset());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    // Peak heap during one read, per byte of file: the file text alone is 1.0.
    state.counters["peak_bytes"] = static_cast<double>(peak);
    state.counters["peak_per_file_byte"] =
        static_cast<double>(peak) / static_cast<double>(text.size());
}
// Equal speed at 1 MB and 20 MB shows the reader linear in the file's size.
BENCHMARK_CAPTURE(BM_ParseConfig, comment_heavy, CommentHeavyConfig)
    ->Arg(1 << 20)
    ->Arg(20 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseConfig, entry_dense, EntryDenseConfig)
    ->Arg(1 << 20)
    ->Arg(20 << 20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
