/*
 * A watcher that never reports news; it only paces the caller's re-checks of the files.
 */
#include <algorithm>
#include <thread>

#include "platform/file_watcher.h"

namespace kw {

namespace {

class PollingWatcher : public FileWatcher {
  public:
    bool Wait(std::chrono::milliseconds limit) override {
        // Never longer than the caller's limit.
        std::this_thread::sleep_for(std::min(limit, kPollingPace));
        return false;
    }
};

}  // namespace

std::unique_ptr<FileWatcher> MakePollingWatcher() { return std::make_unique<PollingWatcher>(); }

}  // namespace kw
