#include <benchmark/benchmark.h>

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

void BM_ParseConfig(benchmark::State& state) {
    const std::string text = CommentHeavyConfig(static_cast<std::size_t>(state.range(0)));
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
BENCHMARK(BM_ParseConfig)->Arg(1 << 20)->Arg(20 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
