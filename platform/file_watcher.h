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
    // May return false early (a signal, or the polling pace below while
    // some folder cannot be watched); the caller looks at the files anyway.
    virtual bool Wait(std::chrono::milliseconds limit) = 0;
};

// The longest a watcher lets its caller go without a look at files it
// cannot follow: a look at two files' status costs next to nothing.
inline constexpr std::chrono::milliseconds kPollingPace{100};

// The platform's choice: its change notification, or the polling watcher
// where there is none or it cannot be set up for every file.
std::unique_ptr<FileWatcher> MakeFileWatcher(const std::vector<std::string>& files);

// The platform's change notification for the folders of `files` (inotify,
// ReadDirectoryChangesW); nullptr where there is none or it cannot be set up.
std::unique_ptr<FileWatcher> MakeNotifyingWatcher(const std::vector<std::string>& files);

// Brings no news: sleeps out the polling pace, so the caller re-checks the
// files at that pace.
std::unique_ptr<FileWatcher> MakePollingWatcher();

}  // namespace kw
