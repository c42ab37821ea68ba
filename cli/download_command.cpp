#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "commands.h"
#include "download.h"
#include "image/file.h"
#include "image/rom_builder.h"
#include "interrupt.h"
#include "platform/file_watcher.h"
#include "text.h"

namespace kw::cli {

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::chrono::milliseconds kSettle{300};
constexpr std::chrono::milliseconds kStopCheck{200};

// A watched file, and how far into it the build reads: a change past that
// is none the build would see, and only the file's size is compared there.
struct WatchedFile {
    std::string path;
    std::uint64_t readBytes;
};

// What a re-check compares, cheaply: a rename over the file or a rewrite
// changes it. Whether the content changed is told by Fingerprint.
struct Stamp {
    bool exists = false;
    std::uintmax_t size = 0;
    fs::file_time_type written{};
    bool operator==(const Stamp&) const = default;
};

std::vector<Stamp> Stamps(const std::vector<WatchedFile>& files) {
    std::vector<Stamp> stamps;
    for (const WatchedFile& file : files) {
        Stamp stamp;
        std::error_code error;
        stamp.size = fs::file_size(file.path, error);
        stamp.exists = !error;
        if (stamp.exists) stamp.written = fs::last_write_time(file.path, error);
        stamps.push_back(stamp);
    }
    return stamps;
}

// Why no round can start now: a file missing or empty; empty when none is.
std::string WaitReason(const std::vector<WatchedFile>& files, const std::vector<Stamp>& stamps) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string name = Printable(files[i].path);
        if (!stamps[i].exists) return name + " is gone: waiting for it to come back";
        if (stamps[i].size == 0) return name + " is empty: waiting for it to be written";
    }
    return std::string();
}

// FNV-1a (64-bit) over every file's length and the bytes the build reads of
// it, read in chunks so that memory stays small whatever the file's size;
// nullopt when one cannot be read.
std::optional<std::uint64_t> Fingerprint(const std::vector<WatchedFile>& files) {
    std::uint64_t hash = 14695981039346656037ull;
    const auto add = [&hash](unsigned char byte) { hash = (hash ^ byte) * 1099511628211ull; };
    for (const WatchedFile& file : files) {
        int err = 0;
        const std::unique_ptr<File> opened = DiskFileOpener().OpenRead(file.path, err);
        if (!opened) return std::nullopt;
        try {
            for (std::uint64_t size = opened->GetLength(), i = 0; i < 8; ++i, size >>= 8)
                add(static_cast<unsigned char>(size & 0xFF));
            char chunk[65536];
            for (std::uint64_t left = file.readBytes; left > 0;) {
                const std::size_t n = opened->Read(chunk, std::min<std::uint64_t>(sizeof chunk, left));
                if (n == 0) break;
                for (std::size_t i = 0; i < n; ++i) add(static_cast<unsigned char>(chunk[i]));
                left -= n;
            }
        } catch (const FileError&) {
            return std::nullopt;
        }
    }
    return hash;
}

// Runs `round` (numbered from 1) at once, then again each time the content
// of one of `files` changes and then stays as it is for 300 ms, so that a
// half-written file is not taken; a file written again with the same bytes
// starts none. A file that is missing or empty is waited for, and `note`
// says so once. Returns once `stop` says so; it is asked at least every
// 200 ms.
void WatchFiles(const std::vector<WatchedFile>& files, const std::function<void(int)>& round,
                const std::function<bool()>& stop,
                const std::function<void(const std::string&)>& note) {
    std::vector<std::string> paths;
    for (const WatchedFile& file : files) paths.push_back(file.path);
    const std::unique_ptr<FileWatcher> watcher = MakeFileWatcher(paths);
    int rounds = 0;
    std::optional<std::uint64_t> sent;  // the content of the last round
    std::string waitNoted;
    std::vector<Stamp> stamps = Stamps(files);
    bool pending = true;
    Clock::time_point lastChange = Clock::now() - kSettle;  // the first round goes at once
    while (!stop()) {
        if (pending && Clock::now() - lastChange >= kSettle) {
            pending = false;
            if (const std::string reason = WaitReason(files, stamps); !reason.empty()) {
                if (reason != waitNoted) note(reason);
                waitNoted = reason;
            } else if (const auto content = Fingerprint(files); !content || content != sent) {
                // One that cannot be read goes to the round, which says why.
                waitNoted.clear();
                sent = content;
                round(++rounds);
                // What changed during the round is news for the next one.
                if (const std::vector<Stamp> after = Stamps(files); after != stamps) {
                    stamps = after;
                    pending = true;
                    lastChange = Clock::now();
                }
            }
            continue;
        }
        auto limit = kStopCheck;
        if (pending) {
            const auto settled = std::chrono::duration_cast<std::chrono::milliseconds>(
                lastChange + kSettle - Clock::now());
            limit = std::clamp(settled, std::chrono::milliseconds(1), kStopCheck);
        }
        const bool news = watcher->Wait(limit);
        const std::vector<Stamp> now = Stamps(files);
        if (news || now != stamps) {
            stamps = now;
            pending = true;
            lastChange = Clock::now();
        }
    }
}

int ExitStatus(const std::vector<PortResult>& results) {
    if (InterruptGuard::Interrupted()) return InterruptGuard::ExitStatus();
    for (const PortResult& r : results)
        if (!r.ok) return kExitFailure;
    return kExitOk;
}

}  // namespace

// Planned once; then one round, or with --watch one for each change of the
// inputs, until an interrupt.
int RunDownload(const DownloadOptions& options) {
    // Declared first, so every port is restored before the handlers go.
    InterruptGuard interrupts;
    DownloadPlan plan(options);
    if (const int refused = MakePlan(plan)) return refused;
    RoundTargets targets(plan);

    std::vector<PortResult> results;
    int refused = 0;
    auto round = [&](int number) { refused = RunRound(number, plan, targets, results); };
    if (!options.watch) {
        round(1);
        return refused != 0 ? refused : ExitStatus(results);
    }
    // As far as the build reads: the cartridge's capacity of the binary (or
    // .rom), a configuration up to its limit.
    std::vector<WatchedFile> files{{options.binary, kImageCapacity}};
    if (!options.config.empty()) files.push_back({options.config, kMaxConfigBytes});
    WatchFiles(
        files, round, [&] { return refused != 0 || InterruptGuard::Interrupted(); },
        [&](const std::string& note) { plan.messages.ShowMessage(note); });
    return refused != 0 ? refused : InterruptGuard::ExitStatus();
}

}  // namespace kw::cli
