#pragma once

#include <windows.h>

#include <functional>
#include <string>

struct IAccPropServices;

namespace kw::win32 {

// Names the dialog's controls for assistive technology through the system's
// accessibility property service (the name property of each control's
// client object), so that a screen reader says what a control is for: the
// two "..." buttons read "Browse for binary file" and "Browse for config
// file". What the controls show stays as it is. A button whose caption is
// already its name keeps the caption, which follows it ("Exit" reads
// "Cancel" during a download).
class AccessibleNames {
  public:
    // Gives `control` its accessible name; an empty name takes it off. The
    // system's service, or a stand-in that tests give.
    using NameFunction = std::function<void(HWND control, const std::wstring& name)>;

    explicit AccessibleNames(NameFunction name = {});
    ~AccessibleNames();
    AccessibleNames(const AccessibleNames&) = delete;
    AccessibleNames& operator=(const AccessibleNames&) = delete;

    // Once the controls exist.
    void Name(HWND dialog);
    // While the controls still exist, as the window goes: the service keeps
    // the names until they are taken off.
    void Clear(HWND dialog);

  private:
    void NameWithService(HWND control, const std::wstring& name);

    NameFunction m_name;
    IAccPropServices* m_service = nullptr;  // while names are given through it
    bool m_comStarted = false;
};

}  // namespace kw::win32
