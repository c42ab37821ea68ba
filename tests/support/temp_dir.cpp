/*
 * Creates a randomly named directory under the system temporary directory and removes it, with its
 * contents, on destruction. Paths are converted to and from UTF-8 through u8string, so non-ASCII
 * names keep their bytes whatever the locale. Write replaces a file's contents in binary mode.
 */
#include "tests/support/temp_dir.h"

#include <fstream>
#include <random>
#include <stdexcept>

namespace kw::test {

namespace {

namespace fs = std::filesystem;

// Building a char8_t string makes path take the bytes as UTF-8 rather than the native narrow
// encoding.
fs::path FromUtf8(std::string_view text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string ToUtf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

TempDir::TempDir(std::string_view label) {
    const fs::path base = fs::temp_directory_path();
    std::random_device random;
    // A random name: tests run side by side, in one process and in several.
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_path = base / FromUtf8(std::string(label) + std::to_string(random()));
        // create_directory returns false when the name already exists, so a clash tries another
        // number, and 100 clashes in a row throw.
        if (fs::create_directory(m_path)) return;
    }
    throw std::runtime_error("no new temporary folder in " + ToUtf8(base));
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing.
    fs::remove_all(m_path, ignored);
}

std::string TempDir::operator/(std::string_view name) const {
    return ToUtf8(m_path / FromUtf8(name));
}

std::string TempDir::Write(std::string_view name, std::string_view bytes) const {
    const std::string path = *this / name;
    std::ofstream out(FromUtf8(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open also surfaces here, because the stream stays failed through the write and
    // flush.
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
    return path;
}

std::string TempDir::Write(std::string_view name, const std::vector<std::uint8_t>& bytes) const {
    return Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace kw::test
