/*
 * Locates the user guide in the program folder and hands its path to an open function, by default
 * the shell's "open" verb. ShowHelp returns false without opening anything when the guide is
 * missing or is a folder. GuideLocation narrows the same path, which is empty in that case.
 */
#include "app/win32/shell_help_viewer.h"

#include <shellapi.h>

#include "platform/wide_text.h"

namespace kw::win32 {

ShellHelpViewer::ShellHelpViewer(std::wstring programFolder, OpenFunction open)
    : m_programFolder(std::move(programFolder)), m_open(std::move(open)) {
    if (!m_open) {
        m_open = [](HWND owner, const std::wstring& path) {
            // Above 32 on success.
            return reinterpret_cast<INT_PTR>(::ShellExecuteW(owner, L"open", path.c_str(), nullptr,
                                                             nullptr, SW_SHOWNORMAL)) > 32;
        };
    }
}

std::wstring ShellHelpViewer::GuidePath() const {
    const std::wstring path = m_programFolder + L"\\user-guide.html";
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return {};
    return path;
}

bool ShellHelpViewer::ShowHelp() {
    const std::wstring path = GuidePath();
    return !path.empty() && m_open(m_owner, path);
}

std::string ShellHelpViewer::GuideLocation() { return Narrow(GuidePath()); }

}  // namespace kw::win32
