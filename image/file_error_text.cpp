/*
 * Turns a cause code into its user-facing sentence by indexing a fixed table whose position i
 * holds cause i's text. Cause 13 gives "The disk is full."
 */
#include <array>

#include "rom_builder.h"

namespace kw {

std::string GetFileErrorText(int cause) {
    static constexpr std::array<const char*, 15> kTexts = {
        "No error occurred",
        "An unspecified file error occurred.",
        "The file could not be located.",
        "All or part of the path is invalid.",
        "The permitted number of open files was exceeded.",
        "The file could not be accessed.",
        "There was an attempt to use an invalid file handle.",
        "The current working directory cannot be removed.",
        "There are no more directory entries.",
        "There was an error trying to set the file pointer.",
        "There was a hardware error.",
        "SHARE.EXE was not loaded, or a shared region was locked.",
        "There was an attempt to lock a region that was already locked.",
        "The disk is full.",
        "The end of file was reached.",
    };
    // A negative or too-large cause, such as 15, gives an empty string instead of reading past the
    // table.
    if (cause < 0 || static_cast<std::size_t>(cause) >= kTexts.size()) return {};
    return kTexts[static_cast<std::size_t>(cause)];
}

}  // namespace kw
