#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kw::cli {

// A watched file, and how far into it the build reads: a change past that
// is none the build would see, and only the file's size is compared there.
struct WatchedFile {
    std::string path;
    std::uint64_t readBytes;
};

// Runs `round` (numbered from 1) at once, then again each time the content
// of one of `files` changes and then stays as it is for 300 ms, so that a
// half-written file is not taken; a file written again with the same bytes
// starts none. A file that is missing or empty is waited for, and `note`
// says so once. Returns once `stop` says so; it is asked at least every
// 200 ms.
void WatchFiles(const std::vector<WatchedFile>& files, const std::function<void(int)>& round,
                const std::function<bool()>& stop,
                const std::function<void(const std::string&)>& note);

}  // namespace kw::cli
