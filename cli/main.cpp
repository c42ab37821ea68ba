/*
 * Entry point of the tool: it defines the build, inspect, download and ports subcommands with
 * CLI11, parses the UTF-8 arguments and runs the chosen command. It finds --json by scanning argv
 * before parsing, so a usage error can still close a JSON stream when parsing fails. Download gets
 * two checks that its options do not express: a port source is required, and --match values must
 * not be empty. The command's status then goes through a final check that standard output was
 * written, and running out of memory becomes a message and a failure status.
 */
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "commands.h"
#include "download.h"
#include "image/file.h"
#include "text.h"
#include "views.h"
#include "platform/standard_streams.h"
#include "platform/utf8_arguments.h"

namespace {

// Output that could not be written (a full device, a closed standard output)
// fails the command: one message, and 1 in place of a success.
int CheckStandardOutput(int status) {
    // errno is cleared so that a nonzero value afterwards comes from this flush and not from an
    // earlier call.
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    const int err = errno;
    kw::cli::StderrSink().ShowMessage("Unable to write standard output" +
                                      (err != 0 ? ": " + kw::OsFileErrorText(err) : "") + ".");
    // A failing command keeps its own status; only a success becomes a failure.
    return status == kw::cli::kExitOk ? kw::cli::kExitFailure : status;
}

// A usage error, told on stderr by the caller: with --json among the
// arguments, the stream ends as a download's own usage errors end it.
// Returns the usage status.
int UsageError(bool json, const std::string& message) {
    // Without --json, the line the caller already printed on stderr is all that is told.
    if (!json) return kw::cli::kExitUsage;
    kw::cli::JsonView view(stdout);
    view.UsageError(message);
    return kw::cli::Refuse(view, kw::cli::kExitUsage, message);
}

}  // namespace

int main(int argc, char** argv) {
    kw::KeepStandardStreamsOpen();
    using namespace kw::cli;
    CLI::App app{"Builds cartridge ROM images and downloads them to the Kestrelwing cartridge.",
                 "kestrelwing-cli"};
    app.set_version_flag("--version", "kestrelwing-cli " KW_VERSION);
    // Exactly one subcommand must be given; none is a parse error.
    app.require_subcommand(1);

    BuildOptions build;
    CLI::App* buildCmd = app.add_subcommand("build", "Build the ROM image of a cartridge binary");
    buildCmd->add_option("BINARY", build.binary, "Cartridge binary (.bin, .itv) or image (.rom)")
        ->required();
    buildCmd->add_option("-c,--config", build.config, "Memory-map configuration file (.cfg)");
    buildCmd->add_option("-o,--output", build.output, "Image file to write")->required();
    buildCmd->add_flag("--force", build.force,
                       "Build an empty binary, or a .rom image that inspect finds malformed");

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
    CLI::Option* portOption = downloadCmd->add_option(
        "-p,--port", download.ports, "COM1 to COM9, or a device path; repeat it for several");
    // Each -p takes one value, so several ports need -p repeated rather than a list after one
    // flag.
    portOption->allow_extra_args(false);
    CLI::Option* allPortsFlag =
        downloadCmd
            ->add_flag("--all-ports", download.allPorts,
                       "Every free adapter that `ports` shows, and the ports named in "
                       "KESTRELWING_PORTS")
            ->excludes(portOption);
    downloadCmd
        ->add_option("--match", download.matches,
                     "With --all-ports: only the adapters with this USB id (VID:PID), maker, "
                     "product or serial number; repeat it for several")
        ->allow_extra_args(false)
        ->needs(allPortsFlag);
    downloadCmd->add_flag("--json", download.json,
                          "One JSON object a line on stdout: start, progress, messages, end");
    downloadCmd->add_flag("--watch", download.watch,
                          "Download again each time the binary or the configuration changes");
    downloadCmd
        ->add_option("-b,--baud", download.baud,
                     "2400, 4800, 9600, 14400, 19200, 38400 or 57600 (default 57600)")
        ->check(CLI::IsMember({"2400", "4800", "9600", "14400", "19200", "38400", "57600"}));
    downloadCmd->add_flag("-q,--quiet", download.quiet, "Show no progress");
    downloadCmd->add_flag("--force", download.force,
                          "Send an empty binary, or a .rom image that inspect finds malformed");
    downloadCmd->add_flag("--trace", download.trace,
                          "Log writes, output-queue samples and line events with times on stderr");

    PortsOptions portsOptions;
    CLI::App* portsCmd = app.add_subcommand("ports", "List COM1 to COM9 and the serial devices");
    portsCmd->add_flag("--json", portsOptions.json, "Print the ports as JSON");

    bool json = false;
    // This raw scan runs before parsing, so a parse that fails still knows to answer in JSON. Any
    // argument equal to --json counts, whichever subcommand it follows.
    for (int i = 1; i < argc; ++i) json = json || std::string(argv[i]) == "--json";

    std::vector<std::string> commands;
    for (const CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
        commands.push_back(command->get_name());
    }
    // This runs before CLI11 parses, so an unknown first word gets the tool's own message. With no
    // arguments, the empty string is compared.
    if (const auto unknown = UnknownCommandMessage(argc > 1 ? argv[1] : "", commands)) {
        std::fprintf(stderr, "%s\nRun with --help for more information.\n", unknown->c_str());
        return UsageError(json, *unknown);
    }

    std::vector<std::string> arguments = kw::Utf8Arguments(argc, argv);
    std::vector<char*> pointers;
    // The pointers borrow from arguments, which must stay unchanged until the parse is done.
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::Success& e) {
        // --help and --version arrive as CLI::Success; app.exit prints them and gives their
        // status.
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the parse error on stderr, and its status is then replaced by the usage
        // status.
        app.exit(e);
        return UsageError(json, e.what());
    }

    const auto run = [&] {
        if (*buildCmd) return RunBuild(build);
        if (*inspectCmd) return RunInspect(inspect);
        if (*downloadCmd) {
            // Neither the parser nor an option requires a port source, so the lack of both is
            // checked here.
            if (download.ports.empty() && !download.allPorts) {
                const std::string message = "--port or --all-ports is required";
                std::fprintf(stderr, "%s\n", message.c_str());
                return UsageError(json, message);
            }
            for (const std::string& match : download.matches) {
                if (!match.empty()) continue;
                const std::string message = "--match: an empty value names no adapter";
                std::fprintf(stderr, "%s\n", message.c_str());
                return UsageError(json, message);
            }
            return RunDownload(download);
        }
        if (*portsCmd) return RunPorts(portsOptions);
        // Reached only if no subcommand matched, which require_subcommand(1) rules out after a
        // successful parse.
        return kExitUsage;
    };
    // The last resort for memory that runs out: a message, never an abort.
    try {
        // The output check runs only on a normal return; a bad_alloc skips it.
        return CheckStandardOutput(run());
    } catch (const std::bad_alloc&) {
        StderrSink().ShowMessage("Out of memory!");
        return kExitFailure;
    }
}
