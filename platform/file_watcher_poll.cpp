#include <algorithm>
#include <thread>

#include "platform/file_watcher.h"

namespace kw {

namespace {

// 100 ms: a re-check of two files' status costs next to nothing.
constexpr std::chrono::milliseconds kRecheckEvery{100};

class PollingWatcher : public FileWatcher {
  public:
    bool Wait(std::chrono::milliseconds limit) override {
        std::this_thread::sleep_for(std::min(limit, kRecheckEvery));
        return false;
    }
};

}  // namespace

std::unique_ptr<FileWatcher> MakePollingWatcher() { return std::make_unique<PollingWatcher>(); }

}  // namespace kw
