#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "app/help_viewer.h"

namespace kw::win32 {

// F1 and the system menu's "Help" open the user guide installed beside the
// program in the user's browser (ShellExecuteW "open").
class ShellHelpViewer : public HelpViewer {
  public:
    // Opens a document: the shell, or a stand-in that tests give. False when
    // nothing could open it.
    using OpenFunction = std::function<bool(HWND owner, const std::wstring& path)>;

    explicit ShellHelpViewer(std::wstring programFolder, OpenFunction open = {});

    void SetOwner(HWND owner) { m_owner = owner; }
    bool ShowHelp() override;
    std::string GuideLocation() override;

    // The guide's full path, or empty when it is not there.
    std::wstring GuidePath() const;

  private:
    std::wstring m_programFolder;
    OpenFunction m_open;
    HWND m_owner = nullptr;
};

}  // namespace kw::win32
