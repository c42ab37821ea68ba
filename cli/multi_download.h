#pragma once

#include <string>
#include <vector>

#include "commands.h"
#include "download_events.h"
#include "serial/comm_port.h"
#include "serial/device_stamp.h"
#include "serial/port_map.h"

namespace kw::cli {

// Whether the download goes beyond one port sent to once with plain progress:
// several ports, --all-ports, --json or --watch.
bool NeedsPortSet(const DownloadOptions& options);

// download with several ports, --all-ports, --json or --watch: everything
// it tells goes to every view, --json included, from the first refusal on.
int RunPortSet(const DownloadOptions& options);

// One download of the set: the image built once, then every port on a thread
// of its own, all sending the same bytes, each only to the device of
// `devices` (in the order of `ports`). The results in the order of `ports`.
std::vector<PortResult> DownloadRound(const DownloadOptions& options,
                                      const std::vector<std::string>& ports,
                                      const std::vector<DeviceStamp>& devices,
                                      const PortMap& portMap, CommPortOpener& opener,
                                      DownloadObserver& observer);

}  // namespace kw::cli
