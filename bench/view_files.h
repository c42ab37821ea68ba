#pragma once

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "image/file.h"

namespace kw::bench {

// A file over bytes that the benchmark owns: opening it copies nothing, so only
// the library's own work and memory are measured.
class ViewFile : public File {
  public:
    explicit ViewFile(std::string_view bytes) : m_bytes(bytes) {}
    std::uint64_t GetLength() override { return m_bytes.size(); }
    std::uint64_t GetPosition() override { return m_pos; }
    std::size_t Read(void* buffer, std::size_t count) override {
        const std::size_t n = std::min(count, m_bytes.size() - m_pos);
        std::memcpy(buffer, m_bytes.data() + m_pos, n);
        m_pos += n;
        return n;
    }

  private:
    std::string_view m_bytes;
    std::size_t m_pos = 0;
};

class ViewOpener : public FileOpener {
  public:
    void Add(const std::string& path, std::string bytes) { m_files[path] = std::move(bytes); }
    std::unique_ptr<File> OpenRead(const std::string& path, int& err) const override {
        auto it = m_files.find(path);
        if (it == m_files.end()) {
            err = ENOENT;
            return nullptr;
        }
        return std::make_unique<ViewFile>(it->second);
    }

  private:
    std::map<std::string, std::string> m_files;
};

}  // namespace kw::bench
