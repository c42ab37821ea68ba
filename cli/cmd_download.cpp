#include <chrono>
#include <cstdio>

#include "commands.h"
#include "image/count_text.h"
#include "image/prepare_image.h"
#include "image/rom_builder.h"
#include "interrupt.h"
#include "multi_download.h"
#include "port_argument.h"
#include "port_diagnosis.h"
#include "port_map_warning.h"
#include "printable.h"
#include "progress_bar.h"
#include "serial/comm_port.h"
#include "serial/loader_engine.h"
#include "serial/open_failure.h"
#include "serial/port_map.h"
#include "stderr_notes.h"
#include "stderr_sink.h"

namespace kw::cli {

namespace {

// Messages on stderr, below the bar rather than inside it. A cause line set
// with Explain() goes with the next message that has none of its own; after
// an interrupt, what interrupted does.
class DownloadSink : public MessageSink {
  public:
    explicit DownloadSink(ProgressBar& bar) : m_bar(bar) {}
    using MessageSink::ShowMessage;
    void ShowMessage(const std::string& text, const std::string& detail) override {
        m_bar.BreakLine();
        m_stderr.ShowMessage(text, MessageCause(detail, m_pending));
        m_pending.clear();
    }
    void Explain(std::string detail) { m_pending = std::move(detail); }

  private:
    ProgressBar& m_bar;
    StderrSink m_stderr;
    std::string m_pending;
};

// The command line has no animation: the bar is all it shows.
class NoBusyIndicator : public BusyIndicator {
  public:
    void ShowBusy(int) override {}
};

// --trace: what the send does on the line, one line each, with seconds since
// the command began.
class StderrTrace : public PortTrace {
  public:
    void Trace(const char* event, long long value) override {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        std::fprintf(stderr, "trace %.6f %s %lld\n", seconds, event, value);
    }

  private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

}  // namespace

int RunDownload(const DownloadOptions& options) {
    if (NeedsPortSet(options)) return RunPortSet(options);
    if (!IsPortArgument(options.port)) {
        std::fprintf(stderr, "--port: %s is neither COM1 to COM9 nor a device path\n",
                     Printable(options.port).c_str());
        return kExitUsage;
    }
    // Built before any port is touched. A name that is not a binary's is
    // refused after the port, as the dialogs do.
    StderrSink early;
    StderrNotes notes;
    PreparedImage prepared;
    if (IsAcceptedBinaryName(options.binary)) {
        ImageJob job;
        job.binary = options.binary;
        job.config = options.config;
        job.force = options.force;
        job.refuseEmptyBinary = !options.force;
        job.notes = &notes;
        prepared = PrepareImage(job, early);
        if (!prepared.ok) return kExitFailure;
    }
    const PortMap ports = PortMap::FromEnvironment();
    if (const std::string warning = IgnoredEntriesWarning(ports); !warning.empty())
        early.ShowMessage(warning);
    if (const std::string warning = LockDirectoryWarning(); !warning.empty())
        std::fprintf(stderr, "kestrelwing-cli: warning: %s\n", warning.c_str());
    // Declared first, so the port is restored before the handlers go.
    InterruptGuard interrupts;

    ProgressBar bar(ProgressBar::ModeFor(options.quiet, stderr), stderr);
    DownloadSink sink(bar);
    NoBusyIndicator busy;
    const std::unique_ptr<CommPortOpener> opener = MakeSystemPortOpener();
    CLoaderEngine engine(LoaderUi{sink, bar, busy}, *opener, ports);
    bar.SetByteCount([&engine] { return engine.LastImageLength(); });
    CancelOnInterrupt cancel(engine);
    StderrTrace trace;
    // The options stand in for the dialog's controls.
    DownloadRequest request;
    request.port = options.port;
    request.rate = options.baud;
    request.binary = options.binary;
    request.config = options.config;
    if (options.trace) request.options.trace = &trace;

    engine.OpenCommPort(request);
    const OpenFailure& failure = engine.LastOpenFailure();
    if (!engine.PortReady() && (failure.osError != 0 || failure.device.empty()))
        sink.Explain(OpenFailureAdvice(options.port, failure));
    if (InterruptGuard::Interrupted()) return InterruptGuard::ExitStatus();
    if (engine.CheckRequest(request) != Refusal::kNone) return kExitFailure;

    const auto start = std::chrono::steady_clock::now();
    const bool sent = engine.SendImage(request, prepared.image);
    bar.Show(false);
    if (!sent && engine.LastImageLength() != 0)
        std::fprintf(stderr, "kestrelwing-cli: the port accepted %u of %s\n",
                     engine.AcceptedBytes(), CountText(engine.LastImageLength(), "byte").c_str());
    if (InterruptGuard::Interrupted()) return InterruptGuard::ExitStatus();
    if (engine.WasCancelled()) return kExitInterrupted;
    if (!sent) return kExitFailure;

    // Restored here rather than in the destructor, so that a failing restore
    // is reported and fails the command.
    engine.RestoreCommPort();
    if (engine.PortReady()) return kExitFailure;  // still held: the restore failed
    if (!options.quiet) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("sent %s to %s at %s baud in %.2f s\n",
                    CountText(engine.LastImageLength(), "byte").c_str(),
                    Printable(ports.Resolve(options.port)).c_str(), options.baud.c_str(), seconds);
        std::fflush(stdout);
    }
    return InterruptGuard::Interrupted() ? InterruptGuard::ExitStatus() : kExitOk;
}

}  // namespace kw::cli
