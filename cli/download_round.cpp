#include <chrono>
#include <cstdio>
#include <thread>

#include "download.h"
#include "image/prepare_image.h"
#include "interrupt.h"
#include "serial/loader_engine.h"

namespace kw::cli {

namespace {

using Clock = std::chrono::steady_clock;

// The round's image, checked and built once, or why not.
struct RoundImage {
    PreparedImage prepared;
    // The inputs themselves are refused (a file that cannot be read, an
    // empty binary, a malformed .rom), rather than the name or the build.
    bool inputsRefused = false;
    std::string failure;  // the first message of the refusal
};

RoundImage PrepareRoundImage(DownloadPlan& plan) {
    ObserverSink sink(plan.views);
    ObserverNotes notes(plan.views);
    ImageJob job;
    job.binary = plan.options.binary;
    job.config = plan.options.config;
    job.force = plan.options.force;
    job.refuseEmptyBinary = !plan.options.force;
    job.notes = &notes;
    // One port keeps the engine's words under the name's refusal; a set
    // has always said the message alone.
    job.nameDetail = plan.plain ? NameRuleDetail::kSentence : NameRuleDetail::kNone;
    RoundImage round;
    round.prepared = PrepareImage(job, sink);
    round.inputsRefused = round.prepared.refusal == ImageRefusal::kInput ||
                          round.prepared.refusal == ImageRefusal::kEmptyBinary ||
                          round.prepared.refusal == ImageRefusal::kMalformed;
    if (!round.prepared.ok) round.failure = sink.FirstMessage();
    return round;
}

// --trace: what the send does on the line, one line each, with seconds since
// the round began; with several ports each line names its port.
class StderrTrace : public PortTrace {
  public:
    StderrTrace(std::string prefix, Clock::time_point start)
        : m_prefix(std::move(prefix)), m_start(start) {}
    void Trace(const char* event, long long value) override {
        const double seconds = std::chrono::duration<double>(Clock::now() - m_start).count();
        std::fprintf(stderr, "trace %s%.6f %s %lld\n", m_prefix.c_str(), seconds, event, value);
    }

  private:
    std::string m_prefix;
    Clock::time_point m_start;
};

// The engine opens a port by its name through a map: this one holds the
// target's device alone, as the plan resolved it (a path stands for itself).
PortMap MapOf(const Target& target) {
    if (PortMap::MappedComName(target.port).empty()) return PortMap::Explicit({});
    return PortMap::Explicit({{target.port, target.device}});
}

// One target of a round: its own engine, opened, sent to and released on its
// own, reporting to the views under its row. The front end the engine sees
// is this object.
class TargetSend : private MessageSink, private DownloadProgress {
  public:
    TargetSend(int row, const Target& target, DownloadPlan& plan)
        : m_row(row), m_target(target), m_plan(plan) {}

    // Opens the port, sends `image` and releases the port, whatever happens;
    // a pending interrupt stops it at the next step.
    PortResult Run(const RomImage& image, PortTrace* trace);

  private:
    using MessageSink::ShowMessage;
    void ShowMessage(const std::string& text, const std::string& detail) override;
    void Started(std::uint32_t length) override;
    void Progressed(std::uint32_t sent) override { m_plan.views.Progressed(m_row, sent, m_length); }
    void Ended(const SendResult&) override {}

    int m_row;
    const Target& m_target;
    DownloadPlan& m_plan;
    std::string m_firstMessage;
    std::string m_pendingDetail;  // the cause of a failed open, for the next message
    std::uint32_t m_length = 0;
};

PortResult TargetSend::Run(const RomImage& image, PortTrace* trace) {
    PortResult result;
    result.port = m_target.port;
    result.device = m_target.device;

    const auto start = Clock::now();
    {
        const PortMap map = MapOf(m_target);
        CLoaderEngine engine(LoaderUi{*this, *this}, *m_plan.opener, map);
        CancelOnInterrupt cancel(engine);
        // The options stand in for the dialog's controls.
        DownloadRequest request;
        request.port = m_target.port;
        request.device = m_target.stamp;
        request.rate = m_plan.options.baud;
        request.binary = m_plan.options.binary;
        request.config = m_plan.options.config;
        request.options.trace = trace;

        engine.OpenCommPort(request);
        const OpenFailure& failure = engine.LastOpenFailure();
        if (!engine.PortReady() &&
            (failure.osError != 0 || failure.device.empty() || failure.replaced))
            m_pendingDetail = OpenFailureAdvice(m_target.port, failure);
        if (!InterruptGuard::Interrupted() && engine.CheckRequest(request) == Refusal::kNone &&
            !InterruptGuard::Interrupted()) {
            const SendResult sent = engine.SendImage(request, image);
            result.ok = sent.ok;
            // After a cancel or a failure, what the cartridge may have received.
            result.bytes = sent.ok ? sent.length : sent.accepted;
        }
        // Released here rather than by the destructor, so that a failing
        // restore is reported (once: the destructor does not try again) and
        // fails the port.
        engine.RestoreCommPort();
        if (engine.PortReady()) {
            result.ok = false;
            engine.DropPort();
        }
    }
    if (InterruptGuard::Interrupted()) result.ok = false;
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.result = result.ok ? "ok" : m_firstMessage.empty() ? "interrupted" : m_firstMessage;
    m_plan.views.Ended(m_row, result);
    return result;
}

void TargetSend::ShowMessage(const std::string& text, const std::string& detail) {
    if (m_firstMessage.empty()) m_firstMessage = text;
    m_plan.views.Message(m_row, text, MessageCause(detail, m_pendingDetail));
    m_pendingDetail.clear();
}

void TargetSend::Started(std::uint32_t length) {
    m_length = length;
    m_plan.views.Started(m_row, m_target.port, m_target.device, length, m_plan.rate);
}

// Every target sent `image` at once, each on a thread of its own.
std::vector<PortResult> SendToEvery(DownloadPlan& plan, const std::vector<Target>& targets,
                                    const RomImage& image) {
    std::vector<PortResult> results(targets.size());
    const auto start = Clock::now();
    // Every trace made before the first thread starts: a thread reads its
    // entry while a growing vector would move them.
    std::vector<std::unique_ptr<StderrTrace>> traces;
    for (const Target& target : targets)
        traces.push_back(plan.options.trace ? std::make_unique<StderrTrace>(
                                                  plan.plain ? "" : target.port + " ", start)
                                            : nullptr);
    std::vector<std::thread> threads;
    threads.reserve(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        threads.emplace_back([&, i] {
            TargetSend send(static_cast<int>(i), targets[i], plan);
            results[i] = send.Run(image, traces[i].get());
        });
    }
    for (std::thread& thread : threads) thread.join();
    return results;
}

// A round whose image could not be made: every target ends with its first
// message, none opened.
std::vector<PortResult> EndEvery(DownloadPlan& plan, const std::vector<Target>& targets,
                                 const std::string& failure) {
    std::vector<PortResult> results(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        results[i].port = targets[i].port;
        results[i].device = targets[i].device;
        results[i].result = failure;
        plan.views.Ended(static_cast<int>(i), results[i]);
    }
    return results;
}

}  // namespace

int RunRound(int number, DownloadPlan& plan, RoundTargets& chooser,
             std::vector<PortResult>& results) {
    RoundImage image = PrepareRoundImage(plan);
    // A watch begins only with inputs it can use; later a bad input fails
    // its round, and the watch goes on.
    if (image.inputsRefused && number == 1) return Refuse(plan.views, kExitFailure, image.failure);
    std::vector<Target> targets;
    if (const int refused = chooser.Choose(number, targets)) return refused;
    std::vector<std::string> names;
    for (const Target& target : targets) names.push_back(target.port);
    plan.views.Listed(names);
    results = image.prepared.ok ? SendToEvery(plan, targets, image.prepared.image)
                                : EndEvery(plan, targets, image.failure);
    plan.views.Finished(number, results);
    return 0;
}

}  // namespace kw::cli
