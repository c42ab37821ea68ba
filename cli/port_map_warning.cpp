/*
 * Turns the entries the port map ignored into one warning line, each quoted as written, or an
 * empty string when it ignored none.
 */
#include "port_map_warning.h"

namespace kw::cli {

std::string IgnoredEntriesWarning(const PortMap& map) {
    const std::vector<std::string>& ignored = map.IgnoredEntries();
    if (ignored.empty()) return std::string();
    std::string text = std::string("warning: ") + PortMap::kEnvironmentVariable + ": ignored";
    for (std::size_t i = 0; i < ignored.size(); ++i)
        text += (i == 0 ? " \"" : ", \"") + ignored[i] + "\"";
    return text + " (an entry is COMn=path, n from 1 to 256, each name once)";
}

}  // namespace kw::cli
