// The desktop's rules as the page calls them: the messages, the refusals, the
// input names, the line timing, the rate meter, the progress text and the
// sent and cancelled lines, from the same code as the dialogs and the command
// line. A returned text stays readable until the next call that returns one.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "image/image_messages.h"
#include "image/input_names.h"
#include "image/rom_builder.h"
#include "serial/core/line_timing.h"
#include "serial/core/messages.h"
#include "serial/core/outcome_texts.h"
#include "serial/core/refusal.h"
#include "serial/core/transfer_rate.h"

namespace {

// The messages the page shows itself, by the names its scripts use.
struct NamedText {
    const char* name;
    const char* text;
};
constexpr NamedText kPageMessages[] = {
    {"noPort", kw::kNoPort},         {"noBinary", kw::kNoBinary},
    {"badBaud", kw::kBadBaud},       {"emptyImage", kw::kEmptyImage},
    {"writeError", kw::kWriteError}, {"cancelled", kw::kCancelled},
};
constexpr int kPageMessageCount = static_cast<int>(std::size(kPageMessages));

std::string g_text;

const char* Keep(std::string text) {
    g_text = std::move(text);
    return g_text.c_str();
}

// The page's clock is performance.now(), in ms.
kw::RateMeter::Clock::time_point AtMs(double ms) {
    return kw::RateMeter::Clock::time_point(
        std::chrono::duration_cast<kw::RateMeter::Clock::duration>(
            std::chrono::duration<double, std::milli>(ms)));
}

double Ms(std::chrono::microseconds span) { return static_cast<double>(span.count()) / 1000.0; }

// One download at a time: the page's one rate meter.
kw::RateMeter g_rate;

}  // namespace

extern "C" {

int kw_text_count() { return kPageMessageCount; }
const char* kw_text_name(int i) { return i >= 0 && i < kPageMessageCount ? kPageMessages[i].name : ""; }
const char* kw_text(int i) { return i >= 0 && i < kPageMessageCount ? kPageMessages[i].text : ""; }

// The message of the first refusal of a download; empty when none.
const char* kw_refusal(int portReady, int binaryNamed, int rateChosen) {
    return kw::RefusalMessage(kw::FirstRefusal(portReady != 0, binaryNamed != 0, rateChosen != 0));
}

const char* kw_upper_extension(const char* name) { return Keep(kw::UpperExtension(name)); }
int kw_is_config_name(const char* name) { return kw::IsConfigFileName(name) ? 1 : 0; }

int kw_chunk_bytes() { return static_cast<int>(kw::kChunkBytes); }
double kw_line_time_ms(double bytes, int baud) {
    return Ms(kw::LineTime(static_cast<std::uint64_t>(bytes), static_cast<std::uint32_t>(baud)));
}
double kw_line_bytes(double ms, int baud) {
    return static_cast<double>(kw::LineBytes(std::chrono::microseconds(static_cast<std::int64_t>(ms * 1000.0)),
                                             static_cast<std::uint32_t>(baud)));
}
double kw_stall_limit_ms(int chunkBytes, int baud) {
    return Ms(kw::StallLimit(static_cast<std::uint32_t>(chunkBytes),
                             static_cast<std::uint32_t>(baud), kw::kStallGrace));
}
double kw_stall_grace_ms() { return Ms(kw::kStallGrace); }

void kw_rate_start(double nowMs) { g_rate.Start(AtMs(nowMs)); }
// Bytes/s once `sent` bytes have gone by `nowMs`.
double kw_rate(double sent, double nowMs) {
    return g_rate.Rate(static_cast<std::uint64_t>(sent), AtMs(nowMs));
}
const char* kw_progress_text(double sent, double total, double rate) {
    return Keep(kw::TransferProgressText(static_cast<std::uint64_t>(sent),
                                         static_cast<std::uint64_t>(total), rate));
}
const char* kw_sent_text(double bytes, const char* port, double seconds) {
    return Keep(kw::SentStatusText(static_cast<std::uint64_t>(bytes), port, "", seconds));
}
const char* kw_cancelled_text(double sent, double total) {
    return Keep(kw::CancelledStatusText(static_cast<std::uint64_t>(sent),
                                        static_cast<std::uint64_t>(total)));
}

}  // extern "C"
