#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include "platform/file_watcher.h"

namespace kw {

namespace {

// Watches the files' folders rather than the files, so that a file replaced
// by a rename, or removed and written again, is still followed.
class InotifyWatcher : public FileWatcher {
  public:
    explicit InotifyWatcher(int fd) : m_fd(fd) {}
    ~InotifyWatcher() override { close(m_fd); }
    InotifyWatcher(const InotifyWatcher&) = delete;
    InotifyWatcher& operator=(const InotifyWatcher&) = delete;

    bool Add(const std::filesystem::path& file) {
        const std::string folder = file.parent_path().string();
        const int wd = inotify_add_watch(m_fd, folder.c_str(),
                                         IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE |
                                             IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO);
        if (wd < 0) return false;
        m_names[wd].insert(file.filename().string());
        return true;
    }

    bool Wait(std::chrono::milliseconds limit) override {
        pollfd pfd{m_fd, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(limit.count())) <= 0) return false;
        bool news = false;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = read(m_fd, buffer, sizeof buffer);
            if (got <= 0) break;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_Q_OVERFLOW) news = true;
                const auto names = m_names.find(event->wd);
                if (event->len > 0 && names != m_names.end() && names->second.count(event->name))
                    news = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return news;
    }

  private:
    int m_fd;
    std::map<int, std::set<std::string>> m_names;  // watch → file names in its folder
};

}  // namespace

std::unique_ptr<FileWatcher> MakeFileWatcher(const std::vector<std::string>& files) {
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return MakePollingWatcher();
    auto watcher = std::make_unique<InotifyWatcher>(fd);
    std::error_code ignored;
    for (const std::string& file : files)
        if (!watcher->Add(std::filesystem::absolute(file, ignored))) return MakePollingWatcher();
    return watcher;
}

}  // namespace kw
