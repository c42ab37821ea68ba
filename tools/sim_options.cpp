/*
 * Builds the kestrelwing-sim command line with CLI11, writing each parsed value straight into the
 * caller's SimOptions, so options not given keep the struct's defaults. It returns an exit status
 * only when parsing ends the program, and nullopt when the caller should go on to simulate.
 */
#include "sim_options.h"

#include <CLI/CLI.hpp>

namespace kw::sim {

std::optional<int> ParseSimOptions(int argc, char** argv, SimOptions& options) {
    CLI::App app{
        "Simulated Kestrelwing cartridge: opens a pseudo-terminal, prints its device path, "
        "receives an image on it and reports what arrived.",
        "kestrelwing-sim"};
    // KW_VERSION is pasted next to a string literal, so the build must define it as a string
    // literal.
    app.set_version_flag("--version", "kestrelwing-sim " KW_VERSION);
    app.add_flag("--json", options.json, "Print the verdict as JSON");
    app.add_option("--save", options.savePath, "Write the bytes received to this file")
        ->type_name("FILE");
    app.add_option("--expect", options.expectPath,
                   "Compare the bytes received with this file; exit 0 only on an exact match")
        ->type_name("FILE");
    // The range starts at 1, so the struct's 0 (no pacing) can only come from leaving the option
    // out.
    app.add_option("--line-rate", options.lineRate,
                   "Take bytes no faster than a line at BAUD would deliver them (10 bits a byte)")
        ->type_name("BAUD")
        ->check(CLI::Range(1u, 4000000u));
    app.add_option("--stall-after", options.stallAfter,
                   "Stop reading after N bytes and keep the line open")
        ->type_name("N");
    app.add_option("--hangup-after", options.hangupAfter, "Close the line after N bytes")
        ->type_name("N");
    app.add_option("--bytes", options.byteTarget, "Stop once N bytes arrived")->type_name("N");
    // Fewer than 1 or more than 64 cartridges is a usage error, which ends the program with status
    // 2.
    app.add_option("--count", options.count,
                   "Stand in for N cartridges: N pseudo-terminals, a device line and a verdict "
                   "each")
        ->type_name("N")
        ->check(CLI::Range(1, 64));
    // Zero and negative timeouts fail this check; without the option the default of 10 seconds
    // holds.
    app.add_option("--idle-timeout", options.idleTimeout,
                   "Give up after this many seconds without a byte (default 10)")
        ->type_name("SECONDS")
        ->check(CLI::PositiveNumber);
    app.add_flag("--repeat", options.repeat,
                 "Report each image on its own and take the next, until a signal or idle "
                 "timeout; images end where their own length says, so images sent back to back "
                 "are told apart, and --expect checks every one");
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        // Help and version arrive as CLI::Success; app.exit prints them and its status is returned
        // as is.
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the usage error; its own status is dropped so every parse error ends
        // with 2.
        app.exit(e);
        return 2;
    }
    return std::nullopt;
}

}  // namespace kw::sim
