#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "platform/file_watcher.h"

namespace kw {

namespace {

struct Folder {
    std::string path;
    std::set<std::string> names;  // the files of ours in it
};

// Watches the files' folders rather than the files, so that a file replaced
// by a rename, or removed and written again, is still followed. A folder
// whose watch goes (removed, or moved away) is watched again once it can be,
// and polled until then.
class InotifyWatcher : public FileWatcher {
  public:
    explicit InotifyWatcher(int fd) : m_fd(fd) {}
    ~InotifyWatcher() override { close(m_fd); }
    InotifyWatcher(const InotifyWatcher&) = delete;
    InotifyWatcher& operator=(const InotifyWatcher&) = delete;

    bool Add(const std::filesystem::path& file) {
        const Folder folder{file.parent_path().string(), {file.filename().string()}};
        return Watch(folder);
    }

    bool Wait(std::chrono::milliseconds limit) override {
        // A folder watched again may have changed while it was not: news.
        if (WatchLostFolders()) return true;
        const auto wait = m_lost.empty() ? limit : std::min(limit, kPollingPace);
        pollfd pfd{m_fd, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(wait.count())) <= 0) return false;
        bool news = false;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = read(m_fd, buffer, sizeof buffer);
            if (got <= 0) break;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                news = Concerns(*event) || news;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return news;
    }

  private:
    bool Watch(const Folder& folder) {
        const int wd =
            inotify_add_watch(m_fd, folder.path.c_str(),
                              IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE |
                                  IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF);
        if (wd < 0) return false;
        Folder& watched = m_watched[wd];
        watched.path = folder.path;
        watched.names.insert(folder.names.begin(), folder.names.end());
        return true;
    }

    // Whether `event` may be news of one of our files; a watch that went is.
    bool Concerns(const inotify_event& event) {
        if (event.mask & IN_Q_OVERFLOW) return true;
        const auto watched = m_watched.find(event.wd);
        if (watched == m_watched.end()) return false;
        if (event.mask & (IN_IGNORED | IN_MOVE_SELF)) {
            // Moved away, the watch would follow the folder, not the path.
            if (event.mask & IN_MOVE_SELF) inotify_rm_watch(m_fd, event.wd);
            m_lost.push_back(watched->second);
            m_watched.erase(watched);
            return true;
        }
        return event.len > 0 && watched->second.names.count(event.name) > 0;
    }

    // True when some lost folder is watched again.
    bool WatchLostFolders() {
        const auto found = std::remove_if(m_lost.begin(), m_lost.end(),
                                          [this](const Folder& folder) { return Watch(folder); });
        const bool any = found != m_lost.end();
        m_lost.erase(found, m_lost.end());
        return any;
    }

    int m_fd;
    std::map<int, Folder> m_watched;  // by watch descriptor
    std::vector<Folder> m_lost;
};

}  // namespace

std::unique_ptr<FileWatcher> MakeNotifyingWatcher(const std::vector<std::string>& files) {
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return nullptr;
    auto watcher = std::make_unique<InotifyWatcher>(fd);
    std::error_code ignored;
    for (const std::string& file : files)
        if (!watcher->Add(std::filesystem::absolute(file, ignored))) return nullptr;
    return watcher;
}

}  // namespace kw
