/*
 * Builds the picker requests for binaries and configurations, splits a picked path into file name
 * and extension, and derives the folder to remember for the next pick.
 */
#include "app/file_picker.h"

#include <filesystem>
#include <system_error>

namespace kw {

PickerRequest BinaryPickerRequest(const std::string& initialFolder) {
    return {"Binary Files (*.bin) (*.rom) (*.itv)", {"bin", "rom", "itv"}, "bin", initialFolder};
}

PickerRequest ConfigPickerRequest(const std::string& initialFolder) {
    return {"Config Files (*.cfg)", {"cfg"}, "cfg", initialFolder};
}

PickedFile DescribePick(const std::string& path) {
    const std::size_t folderEnd = path.find_last_of("/\\");
    std::string fileName = folderEnd == std::string::npos ? path : path.substr(folderEnd + 1);
    const std::size_t dot = fileName.rfind('.');
    // The extension is taken from the file name only: "dir.v2/file" yields none, and "a.tar.gz"
    // yields "gz".
    std::string extension = dot == std::string::npos ? std::string() : fileName.substr(dot + 1);
    return {path, std::move(fileName), std::move(extension)};
}

std::string FolderOfPick(const PickedFile& picked) {
    std::string folder = picked.path.substr(0, picked.path.size() - picked.fileName.size());
    // Drops one trailing separator unless the folder is a single character, so "/x.bin" keeps "/".
    if (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    return folder;
}

bool PathExists(const std::string& path) {
    // From UTF-8 explicitly: on Windows the narrow form would be the ANSI code page.
    const std::u8string name(path.begin(), path.end());
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(name), error);
}

}  // namespace kw
