#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kw::cli {

// The command among `commands` that `typed` most likely meant: the one within
// two edits (a swap of neighbours counts as one, letter case is ignored), or
// the only one that `typed` begins; none when no command is that close.
std::optional<std::string> NearestCommand(std::string_view typed,
                                          const std::vector<std::string>& commands);

// What to tell a user whose first word `typed` is no command: that it is
// unknown, with the nearest command or else the list. None when `typed` is a
// command or an option (CLI11 reports those).
std::optional<std::string> UnknownCommandMessage(std::string_view typed,
                                                 const std::vector<std::string>& commands);

}  // namespace kw::cli
