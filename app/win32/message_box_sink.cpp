/*
 * Shows messages and information as modal boxes through one show function, each with a single OK
 * button, the widened caption and the owner set through SetOwner.
 */
#include "app/win32/message_box_sink.h"

#include "platform/wide_text.h"

namespace kw::win32 {

MessageBoxSink::MessageBoxSink(const std::string& caption, ShowFunction show)
    : m_caption(Widen(caption)), m_show(std::move(show)) {
    // Without a function from the caller, the system's MessageBoxW is used.
    if (!m_show) {
        m_show = [](HWND owner, const std::wstring& text, const std::wstring& title, UINT type) {
            return ::MessageBoxW(owner, text.c_str(), title.c_str(), type);
        };
    }
}

void MessageBoxSink::ShowMessage(const std::string& text, const std::string& detail) {
    Show(text, detail, MB_ICONEXCLAMATION);
}

void MessageBoxSink::ShowInformation(const std::string& text, const std::string& detail) {
    Show(text, detail, MB_ICONINFORMATION);
}

void MessageBoxSink::Show(const std::string& text, const std::string& detail, UINT icon) {
    // A non-empty detail follows after a blank line, so No port and Plug it in show as two
    // paragraphs.
    const std::string shown = detail.empty() ? text : text + "\n\n" + detail;
    m_show(m_owner, Widen(shown), m_caption, MB_OK | icon);
}

}  // namespace kw::win32
