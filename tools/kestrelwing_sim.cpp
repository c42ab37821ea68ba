// kestrelwing-sim: the cartridge's side of the serial line, on a pseudo-terminal.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include "image/file.h"
#include "image/rom_builder.h"
#include "pty_line.h"
#include "receiver.h"
#include "sim_options.h"
#include "verdict.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnStopSignal(int) { g_stop = 1; }

void InstallStopHandlers() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a signal must end the poll at once
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool Save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kw::sim;
    SimOptions options;
    if (const auto status = ParseSimOptions(argc, argv, options)) return *status;

    std::vector<std::uint8_t> expected;
    if (!options.expectPath.empty()) {
        try {
            const std::string bytes = kw::ReadWholeFile(options.expectPath);
            expected.assign(bytes.begin(), bytes.end());
        } catch (const kw::FileError& e) {
            std::fprintf(stderr, "kestrelwing-sim: %s: %s\n", e.what(),
                         kw::GetFileErrorText(e.Cause()).c_str());
            return 2;
        }
    }

    InstallStopHandlers();
    try {
        PtyLine line;
        // The first line of stdout is the device to download to.
        std::printf("%s\n", line.SlavePath().c_str());
        std::fflush(stdout);

        for (int images = 0;; ++images) {
            Reception rx = Receive(line, options, expected.size(), g_stop);
            const bool again = options.repeat && rx.reason == StopReason::kComplete && !g_stop;
            // 5 s: the loader restores its port right after its last chunk. A
            // loader that keeps the port for its next download is not waited for.
            if (!again && line.WaitReleased(std::chrono::seconds(5))) {
                rx.settingsAsFound = line.SettingsAsFound();
                rx.leftLockFile = line.LeftLockFile();
                rx.leftExclusive = line.LeftExclusive();
            }
            if (!again) line.Close();
            // After --repeat's last image, a line that stayed silent is no failure.
            if (!again && images > 0 && rx.bytes.empty()) return 0;
            if (rx.reason == StopReason::kLineError)
                std::fprintf(stderr, "kestrelwing-sim: reading the line failed: %s\n",
                             std::strerror(rx.lineError));
            int status = 0;
            if (!options.savePath.empty() && !Save(options.savePath, rx.bytes)) {
                std::fprintf(stderr, "kestrelwing-sim: unable to write %s\n",
                             options.savePath.c_str());
                status = 1;
            }
            std::optional<Comparison> comparison;
            if (!options.expectPath.empty())
                comparison = Compare(rx.bytes, options.expectPath, expected);
            const Verdict verdict = MakeVerdict(rx, options, comparison, expected);
            std::fputs(verdict.text.c_str(), stdout);
            std::fflush(stdout);
            if (!again) return status != 0 ? status : verdict.exitStatus;
        }
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "kestrelwing-sim: %s\n", e.what());
        return 1;
    }
}
