#pragma once

#include <windows.h>

#include "app/dialog_window.h"

namespace kw::win32 {

// The controls of dialog 102 through their window messages; texts cross as
// UTF-16.
class Win32DialogWindow : public DialogWindow {
  public:
    void Attach(HWND dialog);
    HWND Handle() const { return m_dialog; }

    std::string ControlText(int id) override;
    // Template 102 has no port information line: text for it goes nowhere.
    void SetControlText(int id, const std::string& text) override;
    // A disabled control that has the focus hands it to the next tab stop.
    void EnableControl(int id, bool enabled) override;
    void SetToolTip(int id, const std::string& text) override;
    void AddEntry(int id, const std::string& entry) override;
    void ClearEntries(int id) override;
    int EntryCount(int id) override;
    std::string EntryText(int id, int index) override;
    int Selection(int id) override;
    void Select(int id, int index) override;
    void FocusControl(int id) override;
    void SetIcon(int resourceId) override;
    void EndDialog(int result) override;

  private:
    LRESULT Send(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

    HWND m_dialog = nullptr;
    HWND m_toolTips = nullptr;  // created with the first tip, goes with the dialog
};

}  // namespace kw::win32
