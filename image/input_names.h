#pragma once

#include <string>
#include <string_view>

namespace kw {

// The configuration file that goes with a binary: the last extension of its
// file name replaced by "cfg" ("old.rev.bin" -> "old.rev.cfg"). None (empty)
// for a .rom image, which carries its own layout, and for a file name without
// an extension. '/' and '\' both end a folder.
std::string CompanionConfigName(std::string_view path);

// Whether a file is a configuration file: its name ends in ".cfg" in any case.
bool IsConfigFileName(std::string_view path);

}  // namespace kw
