#include "app/win32/status_text.h"

#include "platform/wide_text.h"

namespace kw::win32 {

void StatusText::SetStatus(const std::string& text) {
    if (!m_text) return;
    ::SetWindowTextW(m_text, Widen(text).c_str());
    ::ShowWindow(m_text, text.empty() ? SW_HIDE : SW_SHOW);
    // The download keeps the UI thread busy between steps: paint now.
    ::UpdateWindow(m_text);
}

}  // namespace kw::win32
