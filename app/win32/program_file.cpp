#include "app/win32/program_file.h"

#include <windows.h>

namespace kw::win32 {

std::wstring ProgramPath() {
    // Long paths are allowed to exceed MAX_PATH: grow until the name fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring ProgramFolder() {
    std::wstring folder = ProgramPath();
    const auto cut = folder.find_last_of(L"\\/");
    folder.resize(cut == std::wstring::npos ? 0 : cut);
    return folder;
}

}  // namespace kw::win32
