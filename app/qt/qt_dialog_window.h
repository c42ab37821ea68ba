/*
 * Implements the logic's DialogWindow on a QDialog, finding its controls by their numbers.
 */
#pragma once

#include <QDialog>

#include "app/dialog_window.h"
#include "app/qt/dialog_template.h"

namespace kw {

// Dialog 102's Qt widgets behind the logic's view of them.
class QtDialogWindow : public DialogWindow {
  public:
    // Keeps only the reference; the controls are looked up again on each call.
    explicit QtDialogWindow(QDialog& dialog) : m_dialog(dialog) {}

    std::string ControlText(int id) override;
    void SetControlText(int id, const std::string& text) override;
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
    // Not owned: the QDialog must outlive this object, and every control id passed in must exist
    // in it.
    QDialog& m_dialog;
};

}  // namespace kw
