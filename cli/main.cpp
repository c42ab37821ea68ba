#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "utf8_arguments.h"

int main(int argc, char** argv) {
    using namespace kw::cli;
    CLI::App app{"Builds cartridge ROM images and downloads them to the Kestrelwing cartridge.",
                 "kestrelwing-cli"};
    app.set_version_flag("--version", "kestrelwing-cli " KW_VERSION);
    app.require_subcommand(1);

    BuildOptions build;
    CLI::App* buildCmd = app.add_subcommand("build", "Build the ROM image of a cartridge binary");
    buildCmd->add_option("BINARY", build.binary, "Cartridge binary (.bin, .itv) or image (.rom)")
        ->required();
    buildCmd->add_option("-c,--config", build.config, "Memory-map configuration file (.cfg)");
    buildCmd->add_option("-o,--output", build.output, "Image file to write")->required();

    InspectOptions inspect;
    CLI::App* inspectCmd =
        app.add_subcommand("inspect", "Check a ROM image as the cartridge reads it");
    inspectCmd->add_option("IMAGE", inspect.image, "ROM image file")->required();
    inspectCmd->add_flag("--json", inspect.json, "Print the result as JSON");

    DownloadOptions download;
    CLI::App* downloadCmd =
        app.add_subcommand("download", "Build an image and send it to the cartridge");
    downloadCmd
        ->add_option("BINARY", download.binary, "Cartridge binary (.bin, .itv) or image (.rom)")
        ->required();
    downloadCmd->add_option("-c,--config", download.config, "Memory-map configuration file (.cfg)");
    downloadCmd->add_option("-p,--port", download.port, "COM1 to COM9, or a device path")
        ->required();
    downloadCmd
        ->add_option("-b,--baud", download.baud,
                     "2400, 4800, 9600, 14400, 19200, 38400 or 57600 (default 57600)")
        ->check(CLI::IsMember({"2400", "4800", "9600", "14400", "19200", "38400", "57600"}));
    downloadCmd->add_flag("-q,--quiet", download.quiet, "Show no progress");

    CLI::App* portsCmd = app.add_subcommand("ports", "List COM1 to COM9 and the serial devices");

    std::vector<std::string> arguments = Utf8Arguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kExitUsage;
    }

    if (*buildCmd) return RunBuild(build);
    if (*inspectCmd) return RunInspect(inspect);
    if (*downloadCmd) return RunDownload(download);
    if (*portsCmd) return RunPorts();
    return kExitUsage;
}
