#pragma once

#include <string>

namespace kw {

// The program file's name without folder and last extension: "my.loader.exe"
// gives "my.loader". Names the settings and captions every message box.
// '/', '\' and ':' all end a folder.
std::string ApplicationNameFromPath(const std::string& programPath);

}  // namespace kw
