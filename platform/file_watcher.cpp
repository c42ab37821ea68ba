/*
 * Picks change notification where it can be set up, else the polling watcher.
 */
#include "platform/file_watcher.h"

namespace kw {

std::unique_ptr<FileWatcher> MakeFileWatcher(const std::vector<std::string>& files) {
    if (std::unique_ptr<FileWatcher> notifying = MakeNotifyingWatcher(files)) return notifying;
    return MakePollingWatcher();
}

}  // namespace kw
