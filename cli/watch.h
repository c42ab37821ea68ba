#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kw::cli {

// Runs `round` (numbered from 1) at once, then again each time the content
// of one of `files` changes and then stays as it is for 300 ms, so that a
// half-written file is not taken; a file written again with the same bytes
// starts none. A file that is missing or empty is waited for, and `note`
// says so once. Returns once `stop` says so; it is asked at least every
// 200 ms.
void WatchFiles(const std::vector<std::string>& files, const std::function<void(int)>& round,
                const std::function<bool()>& stop,
                const std::function<void(const std::string&)>& note);

}  // namespace kw::cli
