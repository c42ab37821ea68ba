#include <algorithm>

#include "download.h"
#include "interrupt.h"
#include "platform/terminal.h"
#include "serial/loader_engine.h"
#include "serial/open_failure.h"
#include "views.h"

namespace kw::cli {

namespace {

bool NeedsPortSet(const DownloadOptions& options) {
    return options.ports.size() > 1 || options.allPorts || options.json || options.watch;
}

// The people's view on stderr. It redraws in place only where it cannot draw
// over the JSON lines: not when stdout shows on a terminal too.
ViewMode PeopleViewMode(const DownloadOptions& options) {
    const ViewMode mode = ModeFor(options.quiet, stderr);
    if (options.json && mode == ViewMode::kBar && IsTerminal(stdout)) return ViewMode::kLines;
    return mode;
}

}  // namespace

DownloadPlan::DownloadPlan(const DownloadOptions& opts)
    : options(opts),
      rate(CLoaderEngine::ParseRate(opts.baud)),
      plain(!NeedsPortSet(opts)),
      opener(MakeSystemPortOpener()) {
    if (plain) {
        views.Add(std::make_unique<PlainView>(ModeFor(options.quiet, stderr)));
        return;
    }
    // The table of results: quiet or not, unless the JSON already tells them
    // and quiet asks for nothing more.
    std::FILE* const table = !options.json ? stdout : options.quiet ? nullptr : stderr;
    views.Add(std::make_unique<PortLinesView>(PeopleViewMode(options), options.watch, table));
    if (options.json) views.Add(std::make_unique<JsonView>(stdout));
}

int Refuse(DownloadObserver& observer, int status, const std::string& why) {
    PortResult none;
    none.result = why;
    observer.Ended(-1, none);
    return status;
}

int MakePlan(DownloadPlan& plan) {
    const auto usage = [&plan](const std::string& why) {
        plan.views.UsageError(why);
        return Refuse(plan.views, kExitUsage, why);
    };
    for (const std::string& port : plan.options.ports)
        if (!IsPortArgument(port))
            return usage("--port: " + port + " is neither COM1 to COM256 nor a device path");
    plan.map = PortMap::FromEnvironment();
    if (const std::string warning = IgnoredEntriesWarning(plan.map); !warning.empty())
        plan.messages.ShowMessage(warning);
    if (const std::string warning = LockDirectoryWarning(); !warning.empty())
        plan.messages.ShowMessage("warning: " + warning);
    if (!plan.options.allPorts) plan.named = SelectPorts(plan.options, plan.map, *plan.opener);
    return 0;
}

int RoundTargets::Choose(int round, std::vector<Target>& targets) {
    const DownloadOptions& options = m_plan.options;
    // A watch's later rounds look again: adapters come and go.
    if (round > 1) m_plan.map = PortMap::FromEnvironment();
    PortSelection selection = round == 1 && !options.allPorts
                                  ? m_plan.named
                                  : SelectPorts(options, m_plan.map, *m_plan.opener);
    for (const std::string& skipped : selection.skipped)
        if (std::find(m_toldSkipped.begin(), m_toldSkipped.end(), skipped) == m_toldSkipped.end())
            m_plan.messages.ShowMessage(skipped);
    m_toldSkipped = selection.skipped;
    const auto usage = [this](const std::string& why) {
        m_plan.views.UsageError(why);
        return Refuse(m_plan.views, kExitUsage, why);
    };
    if (!selection.sharedDevice.empty()) {
        const std::string where =
            options.allPorts ? std::string(PortMap::kEnvironmentVariable) : "--port";
        return usage(where + ": " + selection.sharedDevice);
    }
    if (selection.targets.size() > CancelOnInterrupt::kMaxEngines)
        return usage("--port: at most " + std::to_string(CancelOnInterrupt::kMaxEngines) +
                     " ports at once");
    if (selection.targets.empty()) {
        std::string why = "no port is free";
        std::string detail = "kestrelwing-cli ports lists them and why each is not";
        if (!selection.unmatched.empty()) {
            why = "--match names none of the ports";
            detail = "seen:";
            for (std::size_t i = 0; i < selection.unmatched.size(); ++i)
                detail += (i == 0 ? " " : "; ") + selection.unmatched[i];
        }
        m_plan.messages.ShowMessage(why, detail);
        if (!options.watch) return Refuse(m_plan.views, kExitFailure, why);
    }
    // A named port is held to the device it first led to: a later round of a
    // watch never reaches another device that has taken its path since.
    // --all-ports asks for whatever is plugged in: nothing to hold it to.
    for (Target& target : selection.targets) {
        if (options.allPorts) {
            target.stamp = StampDevice(target.device);
            continue;
        }
        DeviceStamp& held = m_held[target.port];
        if (!held.present) held = StampDevice(target.device);
        target.stamp = held;
    }
    targets = std::move(selection.targets);
    return 0;
}

}  // namespace kw::cli
