#pragma once

#include <string>
#include <vector>

namespace kw {

// What the program's arguments ask for: `Kestrelwing [BINARY [CONFIG]]`,
// `--help`, `--version`.
struct StartRequest {
    enum class Action { kRun, kHelp, kVersion, kError };
    Action action = Action::kRun;
    std::string binary;  // empty: none given
    std::string config;
    std::string error;  // for kError: what was wrong
};

// `arguments` without the program's own name.
StartRequest ParseStartArguments(const std::vector<std::string>& arguments);

// The text --help prints (and an argument error prints after its error).
std::string StartUsageText(const std::string& programName);
std::string StartVersionText(const std::string& programName);

// A dropped or passed name as a local path: a file:// URL is decoded
// ("file:///roms/a%20b.bin" -> "/roms/a b.bin"), a plain path stays; another
// URL gives an empty text.
std::string LocalPathFromDropped(const std::string& item);

// `path` made absolute against the current folder (a name given on the
// command line may be relative; the remembered folder must not be).
std::string AbsoluteFileName(const std::string& path);

}  // namespace kw
