/*
 * Reduces a program path to its bare name. The folder is cut first, so a dot in a folder name is
 * never taken as the extension.
 */
#include "app/app_name.h"

namespace kw {

std::string ApplicationNameFromPath(const std::string& programPath) {
    const std::size_t folderEnd = programPath.find_last_of("/\\:");
    std::string name =
        folderEnd == std::string::npos ? programPath : programPath.substr(folderEnd + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

}  // namespace kw
