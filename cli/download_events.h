#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

// What a download of a set of ports does, port by port. `row` numbers the
// ports of the set from 0; -1 is what belongs to no port: the image build,
// and a command that ends before any port opens (its Ended, then, too).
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
    virtual void Ended(int row, const PortResult& result) = 0;
    // After every port of the set (or the build) ended; round counts the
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

// The local time of day, "14:02:11", that a watch's rounds are reported with.
inline std::string TimeOfDay() {
    const std::time_t now = std::time(nullptr);
    char text[16] = "";
    if (const std::tm* local = std::localtime(&now))  // called under the fan-out's lock
        std::strftime(text, sizeof text, "%H:%M:%S", local);
    return text;
}

}  // namespace kw::cli
