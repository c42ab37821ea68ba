#pragma once

// A recording front end for CLoaderEngine: every message and the start and
// end of each send in one ordered event list, the progress apart (it comes
// once a chunk).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "serial/loader_engine.h"

namespace kw::test {

class RecordingUi : public MessageSink, public DownloadProgress {
  public:
    using MessageSink::ShowMessage;

    void ShowMessage(const std::string& text, const std::string& detail) override {
        messages.push_back(text);
        details.push_back(detail);
        kinds.push_back("warning");
        events.push_back("msg:" + text);
    }
    void ShowInformation(const std::string& text, const std::string& detail) override {
        messages.push_back(text);
        details.push_back(detail);
        kinds.push_back("information");
        events.push_back("msg:" + text);
    }
    // "started:<length>".
    void Started(std::uint32_t length) override {
        events.push_back("started:" + std::to_string(length));
    }
    void Progressed(std::uint32_t sent) override {
        progressed.push_back(sent);
        if (onProgressed) onProgressed(sent);
    }
    // "ended:ok", "ended:cancelled" or "ended:failed".
    void Ended(const SendResult& result) override {
        events.push_back(std::string("ended:") +
                         (result.ok ? "ok" : result.cancelled ? "cancelled" : "failed"));
    }
    LoaderUi Ui() { return LoaderUi{*this, *this}; }

    std::vector<std::string> messages;
    std::vector<std::string> details;
    std::vector<std::string> kinds;  // "warning" or "information", one a message
    std::vector<std::string> events;
    std::vector<std::uint32_t> progressed;  // the bytes through, at each report
    std::function<void(std::uint32_t sent)> onProgressed;
};

}  // namespace kw::test
