#include "multi_download.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

#include "image/rom_builder.h"
#include "image/prepare_image.h"
#include "interrupt.h"
#include "json_progress.h"
#include "observer_sinks.h"
#include "platform/terminal.h"
#include "port_argument.h"
#include "port_download.h"
#include "port_lines_view.h"
#include "port_map_warning.h"
#include "port_selection.h"
#include "progress_bar.h"
#include "serial/loader_engine.h"
#include "serial/open_failure.h"
#include "watch.h"

namespace kw::cli {

namespace {

// The image, or the first message of the refusal. Every round checks its
// inputs afresh: a watched .rom may have gone bad since.
bool BuildOnce(const DownloadOptions& options, DownloadObserver& observer, RomImage& image,
               std::string& failure) {
    ObserverSink sink(observer);
    ObserverNotes notes(observer);
    ImageJob job;
    job.binary = options.binary;
    job.config = options.config;
    job.force = options.force;
    job.refuseEmptyBinary = !options.force;
    job.notes = &notes;
    job.nameDetail = NameRuleDetail::kNone;
    PreparedImage prepared = PrepareImage(job, sink);
    if (!prepared.ok) {
        failure = sink.FirstMessage();
        return false;
    }
    image = std::move(prepared.image);
    return true;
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

// The people's view on stderr. It redraws in place only where it cannot draw
// over the JSON lines: not when stdout shows on a terminal too.
ProgressBar::Mode PeopleViewMode(const DownloadOptions& options) {
    const ProgressBar::Mode mode = ProgressBar::ModeFor(options.quiet, stderr);
    if (options.json && mode == ProgressBar::Mode::kBar && IsTerminal(stdout))
        return ProgressBar::Mode::kLines;
    return mode;
}

// Ends the command before any port opened, for `why`: --json closes with an
// end of no port. Returns `status`.
int Refuse(DownloadObserver& observer, int status, const std::string& why) {
    PortResult none;
    none.result = why;
    observer.Ended(-1, none);
    return status;
}

// The port arguments and the files, before any port is chosen; 0 when all is
// well, else the exit status once the reason is told. The warnings of the
// environment are told here too, once.
int CheckBeforeAnyPort(const DownloadOptions& options, DownloadObserver& observer,
                       ObserverSink& messages) {
    for (const std::string& port : options.ports) {
        if (!IsPortArgument(port)) {
            messages.ShowMessage("--port: " + port + " is neither COM1 to COM9 nor a device path");
            return Refuse(observer, kExitUsage, messages.FirstMessage());
        }
    }
    // The inputs alone: a build that fails is each round's result, so that
    // a watch goes on until the files are fixed. A name that is not a
    // binary's is refused by the round too.
    if (IsAcceptedBinaryName(options.binary)) {
        ImageJob job;
        job.binary = options.binary;
        job.config = options.config;
        job.force = options.force;
        // A watch waits for an empty binary to be written; its rounds refuse one.
        job.refuseEmptyBinary = !options.force && !options.watch;
        job.build = false;
        if (!PrepareImage(job, messages).ok)
            return Refuse(observer, kExitFailure, messages.FirstMessage());
    }
    if (const std::string warning = IgnoredEntriesWarning(PortMap::FromEnvironment());
        !warning.empty())
        messages.ShowMessage(warning);
    if (const std::string warning = LockDirectoryWarning(); !warning.empty())
        messages.ShowMessage("warning: " + warning);
    return 0;
}

// One round: the ports chosen afresh (adapters come and go), then the image
// sent to them, `results` in their order. A port left out is told once while
// it stays out: `told` holds those of the round before. 0, or the exit status
// of a round that could not begin, once the reason is told. Without a free
// port a watch goes on: its round fails and the next may find one.
// The device a named port led to when it was first sent to: a later round of
// a watch never reaches another device that has taken its path since.
using RememberedDevices = std::map<std::string, DeviceStamp>;

std::vector<DeviceStamp> DevicesOf(const std::vector<std::string>& ports, const PortMap& portMap,
                                   bool remember, RememberedDevices& remembered) {
    std::vector<DeviceStamp> devices;
    for (const std::string& port : ports) {
        if (const auto known = remembered.find(port); known != remembered.end()) {
            devices.push_back(known->second);
            continue;
        }
        DeviceStamp stamp = StampDevice(portMap.Resolve(port));
        // --all-ports asks for whatever is plugged in: nothing to hold it to.
        if (remember && stamp.present) remembered.emplace(port, stamp);
        devices.push_back(std::move(stamp));
    }
    return devices;
}

int SendRound(int number, const DownloadOptions& options, CommPortOpener& opener,
              DownloadObserver& observer, ObserverSink& messages, std::vector<std::string>& told,
              RememberedDevices& remembered, std::vector<PortResult>& results) {
    const PortMap portMap = PortMap::FromEnvironment();
    const PortSelection selection = SelectPorts(options, portMap, opener);
    for (const std::string& skipped : selection.skipped)
        if (std::find(told.begin(), told.end(), skipped) == told.end())
            messages.ShowMessage(skipped);
    told = selection.skipped;
    const auto refuse = [&](int status, const std::string& why, const std::string& detail) {
        messages.ShowMessage(why, detail);
        return Refuse(observer, status, why);
    };
    if (!selection.sharedDevice.empty()) {
        const std::string where =
            options.allPorts ? std::string(PortMap::kEnvironmentVariable) : "--port";
        return refuse(kExitUsage, where + ": " + selection.sharedDevice, "");
    }
    if (selection.ports.size() > CancelOnInterrupt::kMaxEngines)
        return refuse(
            kExitUsage,
            "--port: at most " + std::to_string(CancelOnInterrupt::kMaxEngines) + " ports at once",
            "");
    if (selection.ports.empty()) {
        std::string why = "no port is free";
        std::string detail = "kestrelwing-cli ports lists them and why each is not";
        if (!selection.unmatched.empty()) {
            why = "--match names none of the ports";
            detail = "seen:";
            for (std::size_t i = 0; i < selection.unmatched.size(); ++i)
                detail += (i == 0 ? " " : "; ") + selection.unmatched[i];
        }
        if (!options.watch) return refuse(kExitFailure, why, detail);
        messages.ShowMessage(why, detail);
    }
    observer.Listed(selection.ports);
    const std::vector<DeviceStamp> devices =
        DevicesOf(selection.ports, portMap, !options.allPorts, remembered);
    results = selection.ports.empty() ? std::vector<PortResult>()
                                      : DownloadRound(options, selection.ports, devices, portMap,
                                                      opener, observer);
    observer.Finished(number, results);
    return 0;
}

}  // namespace

bool NeedsPortSet(const DownloadOptions& options) {
    return options.ports.size() > 1 || options.allPorts || options.json || options.watch;
}

std::vector<PortResult> DownloadRound(const DownloadOptions& options,
                                      const std::vector<std::string>& ports,
                                      const std::vector<DeviceStamp>& devices,
                                      const PortMap& portMap, CommPortOpener& opener,
                                      DownloadObserver& observer) {
    std::vector<PortResult> results(ports.size());
    RomImage image;
    std::string failure;
    if (!BuildOnce(options, observer, image, failure)) {
        for (std::size_t i = 0; i < ports.size(); ++i) {
            results[i].port = ports[i];
            results[i].device = portMap.Resolve(ports[i]);
            results[i].result = failure;
            observer.Ended(static_cast<int>(i), results[i]);
        }
        return results;
    }

    const auto start = std::chrono::steady_clock::now();
    // Every trace made before the first thread starts: a thread reads its
    // entry while a growing vector would move them.
    std::vector<std::unique_ptr<PortTraceLine>> traces;
    for (const std::string& port : ports)
        traces.push_back(options.trace ? std::make_unique<PortTraceLine>(port, start) : nullptr);
    std::vector<std::thread> threads;
    threads.reserve(ports.size());
    for (std::size_t i = 0; i < ports.size(); ++i) {
        threads.emplace_back([&, i] {
            PortDownload port(static_cast<int>(i), ports[i], devices[i], options, portMap, opener,
                              observer);
            results[i] = port.Run(image, traces[i].get());
        });
    }
    for (std::thread& thread : threads) thread.join();
    return results;
}

int RunPortSet(const DownloadOptions& options) {
    // Declared first, so every port is restored before the handlers go.
    InterruptGuard interrupts;
    ObserverFanOut observers;
    observers.Add(std::make_unique<PortLinesView>(PeopleViewMode(options), options.watch,
                                                  options.json ? stderr : stdout));
    if (options.json) observers.Add(std::make_unique<JsonProgress>(stdout));
    ObserverSink messages(observers);
    if (const int refused = CheckBeforeAnyPort(options, observers, messages)) return refused;
    const std::unique_ptr<CommPortOpener> opener = MakeSystemPortOpener();

    std::vector<PortResult> results;
    std::vector<std::string> toldSkipped;
    RememberedDevices remembered;
    int refused = 0;
    auto round = [&](int number) {
        refused = SendRound(number, options, *opener, observers, messages, toldSkipped,
                            remembered, results);
    };
    if (!options.watch) {
        round(1);
        return refused != 0 ? refused : ExitStatus(results);
    }
    // As far as the build reads: the cartridge's capacity of the binary (or
    // .rom), a configuration up to its limit.
    std::vector<WatchedFile> files{{options.binary, kImageCapacity}};
    if (!options.config.empty()) files.push_back({options.config, kMaxConfigBytes});
    WatchFiles(
        files, round, [&] { return refused != 0 || InterruptGuard::Interrupted(); },
        [&](const std::string& note) { messages.ShowMessage(note); });
    return refused != 0 ? refused : InterruptGuard::ExitStatus();
}

}  // namespace kw::cli
