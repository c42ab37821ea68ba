#include "platform/file_watcher.h"

namespace kw {

// No change notification on this platform: the files are re-checked in time.
std::unique_ptr<FileWatcher> MakeNotifyingWatcher(const std::vector<std::string>&) {
    return nullptr;
}

}  // namespace kw
