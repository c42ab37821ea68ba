#pragma once

#include <string>

namespace kw {

// The dialog's window and controls as the dialog logic sees them, addressed by
// control number (resource_ids.h). Texts are UTF-8. The logic calls these on
// the UI thread only.
class DialogWindow {
  public:
    virtual ~DialogWindow() = default;

    // Edit boxes (IDC_BINARY, IDC_CONFIG): the whole text. SetControlText also
    // sets the static text IDC_PORT_INFO.
    virtual std::string ControlText(int id) = 0;
    virtual void SetControlText(int id, const std::string& text) = 0;
    // The text shown while the pointer rests on control `id`; several lines
    // are separated by '\n'; empty: none.
    virtual void SetToolTip(int id, const std::string& text) = 0;

    // Drop-down lists (IDC_PORT, IDC_BAUD). The logic adds entries in the order
    // they are shown, so a list that sorts itself shows the same order.
    virtual void AddEntry(int id, const std::string& entry) = 0;
    // Empties the list; nothing is selected then.
    virtual void ClearEntries(int id) = 0;
    virtual int EntryCount(int id) = 0;
    virtual std::string EntryText(int id, int index) = 0;
    // -1 when no entry is selected.
    virtual int Selection(int id) = 0;
    // An index outside the list (0 of an empty list, -1) selects nothing.
    virtual void Select(int id, int index) = 0;

    virtual void FocusControl(int id) = 0;
    // Both the large and the small icon of the window (IDI_LOADER).
    virtual void SetIcon(int resourceId) = 0;
    // Ends the modal run with `result`; the window is then destroyed and the
    // front end calls CLoaderDlg::OnDestroy while its controls still exist.
    virtual void EndDialog(int result) = 0;
};

}  // namespace kw
