#pragma once

#include <string>

#include "download_events.h"
#include "image/build_notes.h"
#include "image/message_sink.h"
#include "stderr_notes.h"

namespace kw::cli {

// Messages that belong to no port of a set (row -1), for every view of it;
// the first is kept as the result of a command that ends with it.
class ObserverSink : public MessageSink {
  public:
    explicit ObserverSink(DownloadObserver& observer) : m_observer(observer) {}
    using MessageSink::ShowMessage;
    void ShowMessage(const std::string& text, const std::string& detail) override {
        if (m_first.empty()) m_first = text;
        m_observer.Message(-1, text, detail);
    }
    const std::string& FirstMessage() const { return m_first; }

  private:
    DownloadObserver& m_observer;
    std::string m_first;
};

// A build's remarks as messages of no port, so that --json has them too.
class ObserverNotes : public BuildNotes {
  public:
    explicit ObserverNotes(DownloadObserver& observer) : m_observer(observer) {}
    void Add(const BuildNote& note) override { m_observer.Message(-1, NoteText(note), ""); }

  private:
    DownloadObserver& m_observer;
};

}  // namespace kw::cli
