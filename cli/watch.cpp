#include "watch.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "platform/file_watcher.h"

namespace kw::cli {

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::chrono::milliseconds kSettle{300};
constexpr std::chrono::milliseconds kStopCheck{200};

// What a re-check compares: a rename over the file or a rewrite changes it.
struct Stamp {
    bool exists = false;
    std::uintmax_t size = 0;
    fs::file_time_type written{};
    bool operator==(const Stamp&) const = default;
};

std::vector<Stamp> Stamps(const std::vector<std::string>& files) {
    std::vector<Stamp> stamps;
    for (const std::string& file : files) {
        Stamp stamp;
        std::error_code error;
        stamp.size = fs::file_size(file, error);
        stamp.exists = !error;
        if (stamp.exists) stamp.written = fs::last_write_time(file, error);
        stamps.push_back(stamp);
    }
    return stamps;
}

bool AllExist(const std::vector<Stamp>& stamps) {
    return std::all_of(stamps.begin(), stamps.end(), [](const Stamp& s) { return s.exists; });
}

}  // namespace

void WatchFiles(const std::vector<std::string>& files, const std::function<void(int)>& round,
                const std::function<bool()>& stop) {
    const std::unique_ptr<FileWatcher> watcher = MakeFileWatcher(files);
    int rounds = 0;
    round(++rounds);
    std::vector<Stamp> stamps = Stamps(files);
    bool pending = false;
    Clock::time_point lastChange;
    while (!stop()) {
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
        if (pending && Clock::now() - lastChange >= kSettle && AllExist(stamps) && !stop()) {
            pending = false;
            round(++rounds);
            // What changed during the round is news for the next one.
            const std::vector<Stamp> after = Stamps(files);
            if (after != stamps) {
                stamps = after;
                pending = true;
                lastChange = Clock::now();
            }
        }
    }
}

}  // namespace kw::cli
