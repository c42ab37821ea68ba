#include "multi_download.h"

#include <cstdio>
#include <memory>
#include <thread>

#include "image/rom_builder.h"
#include "interrupt.h"
#include "json_progress.h"
#include "port_argument.h"
#include "port_download.h"
#include "port_lines_view.h"
#include "progress_bar.h"
#include "serial/loader_engine.h"
#include "stderr_notes.h"
#include "watch.h"

namespace kw::cli {

namespace {

// The image build's front end: its messages belong to no port.
class BuildUi : public MessageSink, public ProgressReporter, public BusyIndicator {
  public:
    explicit BuildUi(DownloadObserver& observer) : m_observer(observer) {}
    const std::string& FirstMessage() const { return m_first; }

    using MessageSink::ShowMessage;
    void ShowMessage(const std::string& text, const std::string& detail) override {
        if (m_first.empty()) m_first = text;
        m_observer.Message(-1, text, detail);
    }
    void SetRange(int, int) override {}
    void SetStep(int) override {}
    void SetPos(int) override {}
    void StepIt() override {}
    void Show(bool) override {}
    void ShowBusy(int) override {}

  private:
    DownloadObserver& m_observer;
    std::string m_first;
};

// The image, or the first message of the build's failure.
bool BuildOnce(const DownloadOptions& options, const PortMap& portMap, CommPortOpener& opener,
               DownloadObserver& observer, RomImage& image, std::string& failure) {
    BuildUi ui(observer);
    CLoaderEngine builder(LoaderUi{ui, ui, ui}, opener, portMap);
    StderrNotes notes;
    DownloadRequest request;  // no port: it builds only
    request.binary = options.binary;
    request.config = options.config;
    request.options.notes = &notes;
    if (!IsAcceptedBinaryName(options.binary)) {
        ui.ShowMessage("You must specify a binary to download!");
        failure = ui.FirstMessage();
        return false;
    }
    if (builder.BuildImage(request, image)) return true;
    failure = ui.FirstMessage();
    return false;
}

// --trace with several ports: each line names its port.
class PortTraceLine : public PortTrace {
  public:
    PortTraceLine(std::string port, std::chrono::steady_clock::time_point start)
        : m_port(std::move(port)), m_start(start) {}
    void Trace(const char* event, long long value) override {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        std::fprintf(stderr, "trace %s %.6f %s %lld\n", m_port.c_str(), seconds, event, value);
    }

  private:
    std::string m_port;
    std::chrono::steady_clock::time_point m_start;
};

int ExitStatus(const std::vector<PortResult>& results) {
    if (InterruptGuard::Interrupted()) return InterruptGuard::ExitStatus();
    for (const PortResult& r : results)
        if (!r.ok) return kExitFailure;
    return kExitOk;
}

}  // namespace

bool NeedsPortSet(const DownloadOptions& options) {
    return options.ports.size() > 1 || options.allPorts || options.json || options.watch;
}

std::vector<std::string> FreePorts(const PortMap& ports, CommPortOpener& opener) {
    std::vector<std::string> free;
    OpenFailure failure;
    for (const std::string& name : ports.Names())
        if (ProbePort(opener, ports.Resolve(name), failure)) free.push_back(name);
    for (const std::string& device : ports.Unnamed())
        if (ProbePort(opener, device, failure)) free.push_back(device);
    return free;
}

std::vector<PortResult> DownloadRound(const DownloadOptions& options,
                                      const std::vector<std::string>& ports, const PortMap& portMap,
                                      CommPortOpener& opener, DownloadObserver& observer) {
    std::vector<PortResult> results(ports.size());
    RomImage image;
    std::string failure;
    if (!BuildOnce(options, portMap, opener, observer, image, failure)) {
        for (std::size_t i = 0; i < ports.size(); ++i) {
            results[i].port = ports[i];
            results[i].device = portMap.Resolve(ports[i]);
            results[i].result = failure;
            observer.Ended(static_cast<int>(i), results[i]);
        }
        return results;
    }

    const auto start = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<PortTraceLine>> traces;
    std::vector<std::thread> threads;
    threads.reserve(ports.size());
    for (std::size_t i = 0; i < ports.size(); ++i) {
        traces.push_back(options.trace ? std::make_unique<PortTraceLine>(ports[i], start)
                                       : nullptr);
        threads.emplace_back([&, i] {
            PortDownload port(static_cast<int>(i), ports[i], options, portMap, opener, observer);
            results[i] = port.Run(image, traces[i].get());
        });
    }
    for (std::thread& thread : threads) thread.join();
    return results;
}

int RunPortSet(const DownloadOptions& options) {
    for (const std::string& port : options.ports) {
        if (!IsPortArgument(port)) {
            std::fprintf(stderr, "--port: %s is neither COM1 to COM9 nor a device path\n",
                         port.c_str());
            return kExitUsage;
        }
    }
    // Declared first, so every port is restored before the handlers go.
    InterruptGuard interrupts;
    const PortMap portMap = PortMap::FromEnvironment();
    const std::unique_ptr<CommPortOpener> opener = MakeSystemPortOpener();

    const std::vector<std::string> ports =
        options.allPorts ? FreePorts(portMap, *opener) : options.ports;
    if (ports.empty()) {
        std::fprintf(stderr,
                     "kestrelwing-cli: no port is free\n  kestrelwing-cli ports lists "
                     "them and why each is not\n");
        return kExitFailure;
    }
    if (ports.size() > CancelOnInterrupt::kMaxEngines) {
        std::fprintf(stderr, "--port: at most %zu ports at once\n", CancelOnInterrupt::kMaxEngines);
        return kExitUsage;
    }

    ObserverFanOut observers;
    const auto mode = ProgressBar::ModeFor(options.quiet, stderr);
    observers.Add(std::make_unique<PortLinesView>(ports, mode, options.watch,
                                                  options.json ? stderr : stdout));
    if (options.json) observers.Add(std::make_unique<JsonProgress>(ports, stdout));

    std::vector<PortResult> results;
    auto round = [&](int number) {
        results = DownloadRound(options, ports, portMap, *opener, observers);
        observers.Finished(number, results);
    };
    if (!options.watch) {
        round(1);
        return ExitStatus(results);
    }
    std::vector<std::string> files{options.binary};
    if (!options.config.empty()) files.push_back(options.config);
    WatchFiles(files, round, [] { return InterruptGuard::Interrupted(); });
    return InterruptGuard::ExitStatus();
}

}  // namespace kw::cli
