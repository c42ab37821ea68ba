#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "download_events.h"
#include "port_choice.h"
#include "serial/comm_port.h"
#include "serial/device_stamp.h"
#include "serial/port_map.h"

namespace kw::cli {

// A download as planned once, before its first round: the views, the rate as
// a number, the ports as scanned once and --port's targets resolved once
// (to name and device; the stamp is taken as the first round begins).
struct DownloadPlan {
    explicit DownloadPlan(const DownloadOptions& options);

    const DownloadOptions& options;
    int rate = 0;  // baud
    // One --port, no --json, no --watch: the plain view, whose trace lines
    // name no port.
    bool plain = false;
    ObserverFanOut views;
    ObserverSink messages{views};  // what belongs to no port, for every view
    PortMap map;                   // scanned once; again only by a watch's later rounds
    PortSelection named;           // --port's targets; none with --all-ports
    std::unique_ptr<CommPortOpener> opener;
};

// Checks the port arguments, scans the ports (telling the warnings of the
// environment, once) and resolves --port: 0, or the exit status once the
// refusal is told.
int MakePlan(DownloadPlan& plan);

// The one place that makes a round's targets: in the first round --port's
// as planned, or the free ports of the plan's scan; a watch's later rounds
// scan again and choose afresh (adapters come and go). A port named with
// --port stays held to the device it first led to. A port left out is told
// once while it stays out.
class RoundTargets {
  public:
    explicit RoundTargets(DownloadPlan& plan) : m_plan(plan) {}
    // 0 with `targets` set, or the exit status of a round that cannot begin,
    // once the reason is told. Without a free port a watch goes on: its round
    // has no target, and the next may find one.
    int Choose(int round, std::vector<Target>& targets);

  private:
    DownloadPlan& m_plan;
    std::vector<std::string> m_toldSkipped;
    std::map<std::string, DeviceStamp> m_held;  // --port's devices, by the name given
};

// Ends the command before any port opened, for `why`: --json closes with an
// end of no port. Returns `status`.
int Refuse(DownloadObserver& observer, int status, const std::string& why);

// One round: the image checked and built once, then the targets chosen and
// sent the same bytes, each on a thread of its own; `results` in their
// order. 0, or the exit status of a round that could not begin, once told.
int RunRound(int number, DownloadPlan& plan, RoundTargets& targets,
             std::vector<PortResult>& results);

}  // namespace kw::cli
