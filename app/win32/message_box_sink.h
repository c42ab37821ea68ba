#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "image/message_sink.h"

namespace kw::win32 {

// Shows each message as a modal box: the exclamation icon, one OK button and
// the application name as caption, owned by the dialog.
class MessageBoxSink : public MessageSink {
  public:
    // The system's MessageBoxW, or a stand-in that tests give.
    using ShowFunction =
        std::function<int(HWND owner, const std::wstring& text, const std::wstring& caption,
                          UINT type)>;

    explicit MessageBoxSink(const std::string& caption, ShowFunction show = {});

    // The dialog, once its window exists; before that the boxes have no owner.
    void SetOwner(HWND owner) { m_owner = owner; }

    using MessageSink::ShowMessage;
    // The fixed text, then the detail (why, what to do) as a paragraph below.
    void ShowMessage(const std::string& text, const std::string& detail) override;
    // The same with the information icon.
    void ShowInformation(const std::string& text, const std::string& detail) override;

  private:
    void Show(const std::string& text, const std::string& detail, UINT icon);

    std::wstring m_caption;
    ShowFunction m_show;
    HWND m_owner = nullptr;
};

}  // namespace kw::win32
