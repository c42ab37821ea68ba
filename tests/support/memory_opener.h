#pragma once

#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "image/file.h"

namespace kw::test {

// Contents of one in-memory file and the failures it is to raise.
struct FakeFile {
    std::string bytes;
    std::uint64_t failReadAt = UINT64_MAX;
    int readCause = 0;
    int lengthCause = 0;
};

// Serves files from memory; a path it does not hold fails to open with ENOENT.
class MemoryOpener : public FileOpener {
  public:
    FakeFile& Add(const std::string& path, std::string bytes) {
        FakeFile& file = m_files[path];
        file.bytes = std::move(bytes);
        return file;
    }

    // `path` fails to open with the OS error `err` (EACCES, EISDIR, ...).
    void Refuse(const std::string& path, int err) { m_refused[path] = err; }

    std::unique_ptr<File> OpenRead(const std::string& path, int& err) const override {
        m_opened.push_back(path);
        if (auto refused = m_refused.find(path); refused != m_refused.end()) {
            err = refused->second;
            return nullptr;
        }
        auto it = m_files.find(path);
        if (it == m_files.end()) {
            err = ENOENT;
            return nullptr;
        }
        auto file = std::make_unique<MemoryFile>(it->second.bytes);
        if (it->second.failReadAt != UINT64_MAX) {
            file->FailReadAt(it->second.failReadAt, it->second.readCause);
        }
        if (it->second.lengthCause != 0) file->FailLengthQuery(it->second.lengthCause);
        return file;
    }

    // Every path asked for, in order, whether it opened or not.
    const std::vector<std::string>& Opened() const { return m_opened; }

  private:
    std::map<std::string, FakeFile> m_files;
    std::map<std::string, int> m_refused;
    mutable std::vector<std::string> m_opened;
};

}  // namespace kw::test
