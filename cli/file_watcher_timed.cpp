#include "file_watcher.h"

namespace kw::cli {

// No change notification on this platform: the files are re-checked in time.
std::unique_ptr<FileWatcher> MakeFileWatcher(const std::vector<std::string>&) {
    return MakePollingWatcher();
}

}  // namespace kw::cli
