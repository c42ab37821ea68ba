// Soak of the download engine: N consecutive downloads of one cartridge to a
// pseudo-terminal in this process, each with a fresh engine that opens,
// configures, sends, restores and closes the port. Fails when a file
// descriptor or heap memory is left behind.
//
//   kw_download_soak BINARY [COUNT]   (COUNT defaults to 500)
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "serial/comm_port.h"
#include "serial/loader_engine.h"
#include "serial/port_map.h"

namespace {

// A front end that shows nothing and keeps the first message.
class SilentUi : public kw::MessageSink, public kw::DownloadProgress {
  public:
    using MessageSink::ShowMessage;
    void ShowMessage(const std::string& text, const std::string& detail) override {
        if (firstMessage.empty()) firstMessage = text + " " + detail;
    }
    void Started(std::uint32_t) override {}
    void Progressed(std::uint32_t) override {}
    void Ended(const kw::SendResult&) override {}
    std::string firstMessage;
};

int OpenFds() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    while (const dirent* e = readdir(dir)) count += e->d_name[0] != '.';
    closedir(dir);
    return count - 1;  // the directory's own descriptor
}

long RssKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = -1;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            break;
        }
        status.ignore(4096, '\n');
    }
    return value;
}

std::size_t HeapInUse() { return mallinfo2().uordblks; }

// The cartridge's side: drains the master as fast as bytes come.
class Drain {
  public:
    explicit Drain(int master) : m_master(master), m_thread([this] { Run(); }) {}
    ~Drain() {
        m_stop = true;
        m_thread.join();
    }
    std::uint64_t Bytes() const { return m_bytes.load(); }

  private:
    void Run() {
        char buffer[4096];
        while (!m_stop) {
            pollfd p{m_master, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) continue;
            const ssize_t n = read(m_master, buffer, sizeof buffer);
            if (n > 0) m_bytes += static_cast<std::uint64_t>(n);
        }
    }
    int m_master;
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_bytes{0};
    std::thread m_thread;
};

// One download through a fresh engine; the image length, 0 on failure.
std::uint32_t DownloadOnce(const std::string& device, const std::string& binary, std::string& why) {
    SilentUi ui;
    const kw::PortMap ports = kw::PortMap::Explicit({});
    const std::unique_ptr<kw::CommPortOpener> opener = kw::MakeSystemPortOpener();
    kw::CLoaderEngine engine(kw::LoaderUi{ui, ui}, *opener, ports);
    kw::DownloadRequest request;
    request.port = device;
    request.rate = "57600";
    request.binary = binary;
    engine.OpenCommPort(request);
    kw::SendResult sent;
    if (engine.CheckRequest(request) == kw::Refusal::kNone) sent = engine.Download(request);
    why = ui.firstMessage;
    return sent.ok ? sent.length : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kw_download_soak BINARY [COUNT]\n");
        return 2;
    }
    const std::string binary = argv[1];
    const int count = argc > 2 ? std::atoi(argv[2]) : 500;

    int master = -1;
    int slave = -1;  // held, so the master never reads as hung up between downloads
    char name[128];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    const std::string device = name;

    std::uint64_t expected = 0;
    std::string why;
    int failures = 0;
    auto run = [&](int times) {
        for (int i = 0; i < times; ++i) {
            const std::uint32_t length = DownloadOnce(device, binary, why);
            if (length == 0) {
                if (++failures == 1) std::fprintf(stderr, "download failed: %s\n", why.c_str());
            }
            expected += length;
        }
    };

    struct Sample {
        int fds;
        std::size_t heap;
        long rss;
    };
    auto sample = [] { return Sample{OpenFds(), HeapInUse(), RssKiB()}; };
    Sample base{};
    Sample mid{};
    Sample last{};
    double seconds = 0;
    std::uint64_t received = 0;
    {
        Drain drain(master);
        run(5);  // first-use allocations (locale, stdio, lookup tables) come here
        base = sample();
        const auto start = std::chrono::steady_clock::now();
        run(count / 2);
        mid = sample();
        run(count - count / 2);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        last = sample();
        while (drain.Bytes() < expected &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(600))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        received = drain.Bytes();
    }
    close(master);
    close(slave);

    std::printf("downloads:        %d of %s to %s, %.2f ms each\n", count, binary.c_str(),
                device.c_str(), 1000.0 * seconds / count);
    std::printf("failed downloads: %d\n", failures);
    std::printf("bytes received:   %llu of %llu\n", static_cast<unsigned long long>(received),
                static_cast<unsigned long long>(expected));
    std::printf("open fds:         %d at the start, %d halfway, %d at the end\n", base.fds, mid.fds,
                last.fds);
    std::printf("heap in use:      %zu bytes at the start, %zu halfway, %zu at the end\n",
                base.heap, mid.heap, last.heap);
    std::printf("RSS:              %ld KiB at the start, %ld halfway, %ld at the end\n", base.rss,
                mid.rss, last.rss);
    // A leak grows with the count: the second half must add nothing.
    const bool ok =
        failures == 0 && received == expected && last.fds == base.fds && last.heap <= mid.heap;
    std::printf("%s\n", ok ? "no leak" : "LEAK OR FAILURE");
    return ok ? 0 : 1;
}
