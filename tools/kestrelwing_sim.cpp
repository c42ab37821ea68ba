// kestrelwing-sim: the cartridge's side of the serial line, on a pseudo-terminal.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "image/file.h"
#include "image/rom_builder.h"
#include "image/rom_parser.h"
#include "platform/standard_streams.h"
#include "pty_line.h"
#include "receiver.h"
#include "sim_options.h"
#include "verdict.h"

namespace {

using namespace kw::sim;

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

// Where a line's verdicts go: stdout, whole, one at a time, marked with the
// line's device when there are several.
class VerdictPrinter {
  public:
    VerdictPrinter(bool json, bool several) : m_json(json), m_several(several) {}
    void Print(const std::string& device, std::string text) {
        if (m_several) {
            if (m_json)
                text.insert(1, "\"device\":" + kw::JsonString(device) + ",");
            else
                text.insert(0, "device: " + device + "\n");
        }
        const std::lock_guard<std::mutex> lock(m_mutex);
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    }

  private:
    bool m_json;
    bool m_several;
    std::mutex m_mutex;
};

// Receives images on one line until it is done; the line's exit status, that
// of its first failed image.
int Serve(PtyLine& line, const SimOptions& options, const std::vector<std::uint8_t>& expected,
          const std::string& savePath, VerdictPrinter& printer) {
    Receiver receiver(line, options, expected.size());
    int status = 0;
    for (int images = 0;; ++images) {
        Reception rx = receiver.Next(g_stop);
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
        if (!again && images > 0 && rx.bytes.empty()) return status;
        if (rx.reason == StopReason::kLineError)
            std::fprintf(stderr, "kestrelwing-sim: reading the line failed: %s\n",
                         std::strerror(rx.lineError));
        bool saved = true;
        if (!savePath.empty() && !Save(savePath, rx.bytes)) {
            std::fprintf(stderr, "kestrelwing-sim: unable to write %s\n", savePath.c_str());
            saved = false;
        }
        std::optional<Comparison> comparison;
        if (!options.expectPath.empty())
            comparison = Compare(rx.bytes, options.expectPath, expected);
        const Verdict verdict = MakeVerdict(rx, options, comparison, expected);
        printer.Print(line.SlavePath(), verdict.text);
        if (status == 0) status = saved ? verdict.exitStatus : 1;
        if (!again) return status;
    }
}

}  // namespace

int main(int argc, char** argv) {
    kw::KeepStandardStreamsOpen();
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
        std::vector<std::unique_ptr<PtyLine>> lines;
        for (int i = 0; i < options.count; ++i) lines.push_back(std::make_unique<PtyLine>());
        // The first lines of stdout are the devices to download to, one each.
        for (const auto& line : lines) std::printf("%s\n", line->SlavePath().c_str());
        std::fflush(stdout);

        const bool several = lines.size() > 1;
        VerdictPrinter printer(options.json, several);
        std::vector<int> statuses(lines.size(), 1);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // With several lines, --save FILE writes FILE.1, FILE.2, ...
            const std::string savePath = several && !options.savePath.empty()
                                             ? options.savePath + "." + std::to_string(i + 1)
                                             : options.savePath;
            threads.emplace_back([&, i, savePath] {
                statuses[i] = Serve(*lines[i], options, expected, savePath, printer);
            });
        }
        for (auto& thread : threads) thread.join();
        for (const int status : statuses)
            if (status != 0) return status;
        return 0;
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "kestrelwing-sim: %s\n", e.what());
        return 1;
    }
}
