#include "platform/file_watcher.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

namespace kw {

namespace {

std::wstring Folded(std::wstring name) {
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(c));
    return name;
}

// One folder and its outstanding ReadDirectoryChangesW. While a read is
// pending, the system owns the buffer and the OVERLAPPED: they are let go
// only after it has completed or its cancel has.
class FolderWatch {
  public:
    explicit FolderWatch(std::wstring path) : m_path(std::move(path)) {
        m_overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ~FolderWatch() {
        Close();
        if (m_overlapped.hEvent) ::CloseHandle(m_overlapped.hEvent);
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    void AddName(const std::wstring& name) { m_names.insert(Folded(name)); }
    bool Pending() const { return m_pending; }
    HANDLE Event() const { return m_overlapped.hEvent; }

    // Starts the next read, opening the folder again when the old handle no
    // longer serves (the folder was removed, or made again). While it fails,
    // the folder is not watched.
    bool Arm() {
        if (m_pending) return true;
        if (m_folder != INVALID_HANDLE_VALUE && StillNamed() && Read()) return true;
        // Our handle would keep a removed folder from going.
        Close();
        return Open() && Read();
    }

    // The completed read's news: whether it names one of our files (a failed
    // read or an overflow counts).
    bool Collect() {
        DWORD bytes = 0;
        const bool read = ::GetOverlappedResult(m_folder, &m_overlapped, &bytes, FALSE) != 0;
        m_pending = false;
        return !read || Names(bytes);
    }

  private:
    bool Open() {
        m_folder = ::CreateFileW(m_path.c_str(), FILE_LIST_DIRECTORY,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED,
                                 nullptr);
        return m_folder != INVALID_HANDLE_VALUE;
    }

    // Whether the path still names the folder our handle holds: a handle
    // follows its folder to a new name, and a removed folder's may go on
    // taking reads that never complete.
    bool StillNamed() const {
        const HANDLE named =
            ::CreateFileW(m_path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (named == INVALID_HANDLE_VALUE) return false;
        BY_HANDLE_FILE_INFORMATION ours{};
        BY_HANDLE_FILE_INFORMATION theirs{};
        const bool same = ::GetFileInformationByHandle(m_folder, &ours) &&
                          ::GetFileInformationByHandle(named, &theirs) &&
                          ours.dwVolumeSerialNumber == theirs.dwVolumeSerialNumber &&
                          ours.nFileIndexHigh == theirs.nFileIndexHigh &&
                          ours.nFileIndexLow == theirs.nFileIndexLow;
        ::CloseHandle(named);
        return same;
    }

    bool Read() {
        ::ResetEvent(m_overlapped.hEvent);
        DWORD ignored = 0;
        m_pending =
            m_overlapped.hEvent &&
            ::ReadDirectoryChangesW(m_folder, m_buffer, sizeof m_buffer, FALSE,
                                    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE |
                                        FILE_NOTIFY_CHANGE_SIZE,
                                    &ignored, &m_overlapped, nullptr) != 0;
        return m_pending;
    }

    void Close() {
        if (m_pending) {
            // CancelIoEx: the read may have been started by another thread.
            ::CancelIoEx(m_folder, &m_overlapped);
            DWORD bytes = 0;
            ::GetOverlappedResult(m_folder, &m_overlapped, &bytes, TRUE);
            m_pending = false;
        }
        if (m_folder != INVALID_HANDLE_VALUE) ::CloseHandle(m_folder);
        m_folder = INVALID_HANDLE_VALUE;
    }

    bool Names(DWORD bytes) const {
        if (bytes == 0) return true;
        for (DWORD at = 0;;) {
            const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(m_buffer + at);
            const std::wstring name(info->FileName, info->FileNameLength / sizeof(WCHAR));
            if (m_names.count(Folded(name))) return true;
            if (info->NextEntryOffset == 0) return false;
            at += info->NextEntryOffset;
        }
    }

    std::wstring m_path;
    HANDLE m_folder = INVALID_HANDLE_VALUE;
    OVERLAPPED m_overlapped{};
    bool m_pending = false;
    alignas(DWORD) BYTE m_buffer[8192];
    std::set<std::wstring> m_names;  // the files of ours in it, folded to lower case
};

// Watches the files' folders, so a file replaced by a rename is followed. A
// folder whose read cannot be started again is polled until it can be.
class DirectoryChangesWatcher : public FileWatcher {
  public:
    bool Add(const std::filesystem::path& file) {
        const std::wstring folder = file.parent_path().wstring();
        auto found = m_folders.find(folder);
        if (found == m_folders.end()) {
            found = m_folders.try_emplace(folder, folder).first;
            if (!found->second.Arm()) return false;
        }
        found->second.AddName(file.filename().wstring());
        return true;
    }

    bool Wait(std::chrono::milliseconds limit) override {
        std::vector<FolderWatch*> watches;
        bool unwatched = false;
        for (auto& [path, watch] : m_folders) {
            // A folder watched again may have changed while it was not: news.
            if (!watch.Pending() && watch.Arm()) return true;
            if (watch.Pending())
                watches.push_back(&watch);
            else
                unwatched = true;
        }
        const auto wait = unwatched ? std::min(limit, kPollingPace) : limit;
        if (watches.empty()) {
            ::Sleep(static_cast<DWORD>(wait.count()));
            return false;
        }
        std::vector<HANDLE> events;
        for (const FolderWatch* watch : watches) events.push_back(watch->Event());
        const DWORD which =
            ::WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), FALSE,
                                     static_cast<DWORD>(wait.count()));
        if (which >= WAIT_OBJECT_0 + events.size()) return false;
        FolderWatch& watch = *watches[which - WAIT_OBJECT_0];
        const bool news = watch.Collect();
        // Not watched from now on: what changes next would go unseen, so
        // the caller looks now, and at the polling pace until it is again.
        if (!watch.Arm()) return true;
        return news;
    }

  private:
    std::map<std::wstring, FolderWatch> m_folders;  // by path; a node never moves
};

}  // namespace

std::unique_ptr<FileWatcher> MakeNotifyingWatcher(const std::vector<std::string>& files) {
    auto watcher = std::make_unique<DirectoryChangesWatcher>();
    std::error_code ignored;
    for (const std::string& file : files) {
        // From UTF-8 explicitly: a narrow path would be read in the ANSI code page.
        const std::filesystem::path path(std::u8string(file.begin(), file.end()));
        if (!watcher->Add(std::filesystem::absolute(path, ignored))) return nullptr;
    }
    return watcher;
}

}  // namespace kw
