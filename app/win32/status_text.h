#pragma once

#include <windows.h>

#include "app/status_line.h"

namespace kw::win32 {

// The status line, written over the progress bar: template 102 has no place
// of its own for it, so a static text is made as a child of the bar, centred
// in it, as wide as its text, at the bar's height. Shown only while the bar
// is (the dialog logic keeps the bar up while there is a status).
class StatusText : public StatusLine {
  public:
    StatusText() = default;
    StatusText(const StatusText&) = delete;
    StatusText& operator=(const StatusText&) = delete;
    ~StatusText() override { Attach(nullptr); }

    // The progress bar to write over; nullptr lets the text and its font go.
    void Attach(HWND progressBar);
    void SetStatus(const std::string& text) override;

  private:
    HWND m_bar = nullptr;
    HWND m_text = nullptr;
    HFONT m_font = nullptr;
};

}  // namespace kw::win32
