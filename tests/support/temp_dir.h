#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kw::test {

// A folder of the test's own under the system's temporary folder, removed
// with everything in it afterwards. Names and paths as text are UTF-8.
class TempDir {
  public:
    // `label` starts the folder's name, so that a leftover says whose it was.
    explicit TempDir(std::string_view label = "kw-test-");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // The path of `name` in the folder, as the program's functions take a
    // path: UTF-8 text ("sub/name" names a file in a subfolder).
    std::string operator/(std::string_view name) const;
    // Writes `bytes` to `name` in the folder, replacing it; returns its path
    // as operator/ does.
    std::string Write(std::string_view name, std::string_view bytes) const;
    std::string Write(std::string_view name, const std::vector<std::uint8_t>& bytes) const;

  private:
    std::filesystem::path m_path;
};

}  // namespace kw::test
