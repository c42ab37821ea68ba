#include "watch.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "image/file.h"
#include "platform/file_watcher.h"
#include "printable.h"

namespace kw::cli {

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::chrono::milliseconds kSettle{300};
constexpr std::chrono::milliseconds kStopCheck{200};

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

}  // namespace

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

}  // namespace kw::cli
