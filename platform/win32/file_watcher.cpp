#include <windows.h>

#include <cwctype>
#include <filesystem>
#include <map>
#include <set>

#include "platform/file_watcher.h"

namespace kw {

namespace {

std::wstring Folded(std::wstring name) {
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(c));
    return name;
}

// One folder's outstanding ReadDirectoryChangesW.
struct FolderWatch {
    HANDLE folder = INVALID_HANDLE_VALUE;
    OVERLAPPED overlapped{};
    alignas(DWORD) BYTE buffer[8192];
    std::set<std::wstring> names;  // the files of ours in it, folded to lower case

    bool Arm() {
        DWORD ignored = 0;
        return ::ReadDirectoryChangesW(folder, buffer, sizeof buffer, FALSE,
                                       FILE_NOTIFY_CHANGE_FILE_NAME |
                                           FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE,
                                       &ignored, &overlapped, nullptr) != 0;
    }
    // Whether the completed read names one of our files (an overflow counts).
    bool Names(DWORD bytes) const {
        if (bytes == 0) return true;
        for (DWORD at = 0;;) {
            const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer + at);
            const std::wstring name(info->FileName, info->FileNameLength / sizeof(WCHAR));
            if (names.count(Folded(name))) return true;
            if (info->NextEntryOffset == 0) return false;
            at += info->NextEntryOffset;
        }
    }
};

// Watches the files' folders, so a file replaced by a rename is followed.
class DirectoryChangesWatcher : public FileWatcher {
  public:
    ~DirectoryChangesWatcher() override {
        for (auto& [path, watch] : m_folders) {
            ::CancelIo(watch.folder);
            ::CloseHandle(watch.folder);
            ::CloseHandle(watch.overlapped.hEvent);
        }
    }

    bool Add(const std::filesystem::path& file) {
        const std::wstring folder = file.parent_path().wstring();
        auto found = m_folders.find(folder);
        if (found == m_folders.end()) {
            FolderWatch& watch = m_folders[folder];
            watch.folder = ::CreateFileW(
                folder.c_str(), FILE_LIST_DIRECTORY,
                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
            watch.overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
            if (watch.folder == INVALID_HANDLE_VALUE || watch.overlapped.hEvent == nullptr ||
                !watch.Arm())
                return false;
            found = m_folders.find(folder);
        }
        found->second.names.insert(Folded(file.filename().wstring()));
        return true;
    }

    bool Wait(std::chrono::milliseconds limit) override {
        std::vector<HANDLE> events;
        std::vector<FolderWatch*> watches;
        for (auto& [path, watch] : m_folders) {
            events.push_back(watch.overlapped.hEvent);
            watches.push_back(&watch);
        }
        const DWORD which =
            ::WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), FALSE,
                                     static_cast<DWORD>(limit.count()));
        if (which >= WAIT_OBJECT_0 + events.size()) return false;
        FolderWatch& watch = *watches[which - WAIT_OBJECT_0];
        DWORD bytes = 0;
        const bool read = ::GetOverlappedResult(watch.folder, &watch.overlapped, &bytes, FALSE);
        const bool news = !read || watch.Names(bytes);
        ::ResetEvent(watch.overlapped.hEvent);
        watch.Arm();
        return news;
    }

  private:
    std::map<std::wstring, FolderWatch> m_folders;
};

}  // namespace

std::unique_ptr<FileWatcher> MakeFileWatcher(const std::vector<std::string>& files) {
    auto watcher = std::make_unique<DirectoryChangesWatcher>();
    std::error_code ignored;
    for (const std::string& file : files) {
        // From UTF-8 explicitly: a narrow path would be read in the ANSI code page.
        const std::filesystem::path path(std::u8string(file.begin(), file.end()));
        if (!watcher->Add(std::filesystem::absolute(path, ignored))) return MakePollingWatcher();
    }
    return watcher;
}

}  // namespace kw
