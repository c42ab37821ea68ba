#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "image/build_notes.h"
#include "image/message_sink.h"

namespace kw::cli {

// How one port's download ended, for the summary.
struct PortResult {
    std::string port;         // as named: COM2, or a device path
    std::string device;       // the device path; empty when the name stands for none
    std::string result;       // "ok", or the first message
    std::uint32_t bytes = 0;  // sent, as far as the progress went
    double seconds = 0;       // from the first byte written to the port's release
    bool ok = false;
};

// What a download does, port by port: every view of it (one port or a set,
// people's or --json) hears these. `row` numbers the ports of the round from
// 0; -1 is what belongs to no port: the image's check and build, and a
// command that ends before any port opens (its Ended, then, too).
class DownloadObserver {
  public:
    virtual ~DownloadObserver() = default;
    // The ports of the round about to begin, as the rows number them (a
    // watch lists them again each round).
    virtual void Listed(const std::vector<std::string>& ports) = 0;
    virtual void Started(int row, const std::string& port, const std::string& device,
                         std::uint32_t bytes, int rate) = 0;
    virtual void Progressed(int row, std::uint32_t sent, std::uint32_t total) = 0;
    virtual void Message(int row, const std::string& text, const std::string& detail) = 0;
    // A port argument the command cannot use (exit status 2): told as the
    // view tells usage errors, then the command ends (Ended of no port).
    virtual void UsageError(const std::string& text) = 0;
    virtual void Ended(int row, const PortResult& result) = 0;
    // After every port of the round (or the build) ended; round counts the
    // downloads of a watch from 1.
    virtual void Finished(int round, const std::vector<PortResult>& results) = 0;
};

// Hands each event to every observer, one event at a time, whatever thread
// it comes from: the observers themselves need no lock.
class ObserverFanOut : public DownloadObserver {
  public:
    void Add(std::unique_ptr<DownloadObserver> observer) {
        m_observers.push_back(std::move(observer));
    }
    void Listed(const std::vector<std::string>& ports) override {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& o : m_observers) o->Listed(ports);
    }
    void Started(int row, const std::string& port, const std::string& device, std::uint32_t bytes,
                 int rate) override {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& o : m_observers) o->Started(row, port, device, bytes, rate);
    }
    void Progressed(int row, std::uint32_t sent, std::uint32_t total) override {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& o : m_observers) o->Progressed(row, sent, total);
    }
    void Message(int row, const std::string& text, const std::string& detail) override {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& o : m_observers) o->Message(row, text, detail);
    }
    void UsageError(const std::string& text) override {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& o : m_observers) o->UsageError(text);
    }
    void Ended(int row, const PortResult& result) override {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& o : m_observers) o->Ended(row, result);
    }
    void Finished(int round, const std::vector<PortResult>& results) override {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& o : m_observers) o->Finished(round, results);
    }

  private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<DownloadObserver>> m_observers;
};

// A remark of a build as one line, "file:line: warning: text", the form
// editors and compilers use, so that the place can be jumped to.
inline std::string NoteText(const BuildNote& note) {
    std::string where = note.file;
    if (note.line != 0) where += (where.empty() ? "line " : ":") + std::to_string(note.line);
    if (!where.empty()) where += ": ";
    return where + (note.kind == BuildNote::Kind::kWarning ? "warning: " : "note: ") + note.text;
}

// Messages that belong to no port (row -1), for every view; the first is
// kept as the result of a command or round that ends with it.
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

// The local time of day, "14:02:11", that a watch's rounds are reported with.
inline std::string TimeOfDay() {
    const std::time_t now = std::time(nullptr);
    char text[16] = "";
    if (const std::tm* local = std::localtime(&now))  // called under the fan-out's lock
        std::strftime(text, sizeof text, "%H:%M:%S", local);
    return text;
}

}  // namespace kw::cli
