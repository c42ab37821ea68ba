#pragma once

#include <string>
#include <vector>

namespace kw::cli {

// Exit statuses shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;

struct BuildOptions {
    std::string binary;
    std::string config;
    std::string output;
    bool force = false;  // build an empty binary, or a .rom image that inspect rejects
};

struct InspectOptions {
    std::string image;
    bool json = false;
};

struct DownloadOptions {
    std::string binary;
    std::string config;
    std::vector<std::string> ports;  // every --port, in order
    bool allPorts = false;
    std::vector<std::string> matches;  // --match: adapters by USB id, maker, product or serial
    bool json = false;
    bool watch = false;
    std::string baud = "57600";
    bool quiet = false;
    bool force = false;  // send a .rom image that inspect rejects
    bool trace = false;
};

struct PortsOptions {
    bool json = false;
};

int RunBuild(const BuildOptions& options);
int RunInspect(const InspectOptions& options);
int RunDownload(const DownloadOptions& options);
int RunPorts(const PortsOptions& options);

}  // namespace kw::cli
