#pragma once

#include <string>
#include <vector>

#include "commands.h"
#include "download_events.h"
#include "serial/comm_port.h"
#include "serial/port_map.h"

namespace kw::cli {

// Whether the download goes beyond one port sent to once with plain progress:
// several ports, --all-ports, --json or --watch.
bool NeedsPortSet(const DownloadOptions& options);

// download with several ports, --all-ports, --json or --watch.
int RunPortSet(const DownloadOptions& options);

// The ports `ports` lists as free, by their COM names first, then the
// devices without one by path.
std::vector<std::string> FreePorts(const PortMap& ports, CommPortOpener& opener);

// One download of the set: the image built once, then every port on a thread
// of its own, all sending the same bytes. The results in the order of `ports`.
std::vector<PortResult> DownloadRound(const DownloadOptions& options,
                                      const std::vector<std::string>& ports, const PortMap& portMap,
                                      CommPortOpener& opener, DownloadObserver& observer);

}  // namespace kw::cli
