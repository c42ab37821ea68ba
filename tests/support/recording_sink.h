#pragma once

#include <string>
#include <thread>
#include <vector>

#include "image/message_sink.h"

namespace kw::test {

// Keeps every message in order instead of showing it, and whether each came
// on the thread that made the sink (the UI thread in a dialog's test).
class RecordingSink : public MessageSink {
  public:
    using MessageSink::ShowMessage;
    void ShowMessage(const std::string& text, const std::string& detail) override {
        texts.push_back(text);
        details.push_back(detail);
        onUiThread = onUiThread && std::this_thread::get_id() == m_uiThread;
    }
    std::vector<std::string> texts;
    std::vector<std::string> details;
    bool onUiThread = true;

  private:
    std::thread::id m_uiThread = std::this_thread::get_id();
};

}  // namespace kw::test
