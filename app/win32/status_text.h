#pragma once

#include <windows.h>

#include "app/status_line.h"

namespace kw::win32 {

// The status line: a text of its own under the progress bar (IDC_STATUS), so
// that nothing covers any part of the bar; in the dialog's font, so that it
// reads at every font and scale the dialog units follow. Shown only while it
// has something to say.
class StatusText : public StatusLine {
  public:
    // The static text to write into; nullptr when the dialog goes.
    void Attach(HWND text) { m_text = text; }
    void SetStatus(const std::string& text) override;

  private:
    HWND m_text = nullptr;
};

}  // namespace kw::win32
