/*
 * Derives and recognises configuration file names from paths, leaving case-insensitive extension
 * checks to UpperExtension.
 */
#include "image/input_names.h"

#include "image/rom_builder.h"

namespace kw {

std::string CompanionConfigName(std::string_view path) {
    const std::size_t folderEnd = path.find_last_of("/\\");
    const std::size_t nameStart = folderEnd == std::string_view::npos ? 0 : folderEnd + 1;
    const std::size_t dot = path.rfind('.');
    // A dot inside a folder name, or a dot at the very end, counts as no extension: "v1.2/app" and
    // "app." both give an empty name.
    if (dot == std::string_view::npos || dot < nameStart || dot + 1 == path.size()) return {};
    if (UpperExtension(path) == ".ROM") return {};
    return std::string(path.substr(0, dot + 1)) + "cfg";
}

bool IsConfigFileName(std::string_view path) {
    // At least four characters are needed to hold ".cfg".
    return path.size() >= 4 && UpperExtension(path) == ".CFG";
}

}  // namespace kw
