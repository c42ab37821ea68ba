#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace kw {

// Tells when something may have happened to a few files: written, replaced,
// removed or created again. The caller looks at the files itself; a watcher
// only saves it from looking often.
class FileWatcher {
  public:
    virtual ~FileWatcher() = default;
    // Waits up to `limit` for news of one of the files; true when some came.
    // May return false early (a signal).
    virtual bool Wait(std::chrono::milliseconds limit) = 0;
};

// The platform's change notification for the folders of `files` (inotify,
// ReadDirectoryChangesW); the polling watcher where there is none or it
// cannot be set up.
std::unique_ptr<FileWatcher> MakeFileWatcher(const std::vector<std::string>& files);

// Brings no news: sleeps out a short limit, so the caller re-checks the files
// at that pace.
std::unique_ptr<FileWatcher> MakePollingWatcher();

}  // namespace kw
