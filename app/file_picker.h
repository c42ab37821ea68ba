#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kw {

// What one open-file picker shows. Paths are UTF-8.
struct PickerRequest {
    std::string description;              // the filter's one entry, as the user reads it
    std::vector<std::string> extensions;  // without dot, lower case: "bin", "rom", "itv"
    std::string defaultExtension;         // added to a typed name that has none
    std::string initialFolder;            // empty: the picker's own default folder
};

// A confirmed pick, as the platform's picker reports it.
struct PickedFile {
    std::string path;       // full path
    std::string fileName;   // with extension, without folder
    std::string extension;  // after the last dot of fileName, empty when none
};

// The platform's open-file picker, owned by the dialog. Neither the file nor
// its folder has to exist.
class FilePicker {
  public:
    virtual ~FilePicker() = default;
    // nullopt when the user cancels or the picker cannot be shown.
    virtual std::optional<PickedFile> Pick(const PickerRequest& request) = 0;
};

PickerRequest BinaryPickerRequest(const std::string& initialFolder);
PickerRequest ConfigPickerRequest(const std::string& initialFolder);

// Splits a path into what a picker reports; '/' and '\' both end a folder.
PickedFile DescribePick(const std::string& path);

// The folder a pick remembers: the path without its file name and without one
// trailing separator, except that a root "/" stays ("C:\x.bin" gives "C:").
std::string FolderOfPick(const PickedFile& picked);

// Whether a file or folder of that UTF-8 name exists.
bool PathExists(const std::string& path);

}  // namespace kw
