#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "download_events.h"
#include "serial/core/transfer_rate.h"
#include "text.h"

namespace kw::cli {

// How a people's view shows progress: a bar redrawn in place on a terminal,
// plain lines elsewhere, nothing when quiet.
enum class ViewMode { kBar, kLines, kNone };
// kNone when quiet, kBar when `out` is a terminal, else kLines.
ViewMode ModeFor(bool quiet, std::FILE* out);

// Prints each message on its own line, in order, then its detail indented;
// names in them are shown escaped.
class StderrSink : public MessageSink {
  public:
    using MessageSink::ShowMessage;
    void ShowMessage(const std::string& text, const std::string& detail) override {
        std::fprintf(stderr, "kestrelwing-cli: %s\n", Printable(text).c_str());
        if (!detail.empty()) std::fprintf(stderr, "  %s\n", Printable(detail).c_str());
        std::fflush(stderr);
    }
};

// Prints each remark of a build on stderr, names escaped.
class StderrNotes : public BuildNotes {
  public:
    void Add(const BuildNote& note) override {
        std::fprintf(stderr, "kestrelwing-cli: %s\n", Printable(NoteText(note)).c_str());
        std::fflush(stderr);
    }
};

// The plain download to one port, on stderr: its messages, and a bar redrawn
// in place on a terminal (percent, bytes, rate, time left), otherwise a line
// per 10 %; after a failed send what the port accepted; at the end one line
// "sent N bytes to DEVICE at RATE baud in S s" on stdout.
class PlainView : public DownloadObserver {
  public:
    explicit PlainView(ViewMode mode) : m_mode(mode) {}

    void Listed(const std::vector<std::string>&) override {}
    void Started(int row, const std::string& port, const std::string& device, std::uint32_t bytes,
                 int rate) override;
    void Progressed(int row, std::uint32_t sent, std::uint32_t total) override;
    void Message(int row, const std::string& text, const std::string& detail) override;
    void UsageError(const std::string& text) override;
    void Ended(int row, const PortResult& result) override;
    void Finished(int round, const std::vector<PortResult>& results) override;

  private:
    // Ends a bar drawn on the current line, so a message starts on its own.
    void BreakLine();
    void Draw();
    void PrintLine();

    ViewMode m_mode;
    std::FILE* m_out = stderr;
    bool m_started = false;
    std::uint32_t m_total = 0;
    std::uint32_t m_sent = 0;
    int m_rate = 0;           // baud
    bool m_lineOpen = false;  // a bar stands on the current line
    int m_lastDecile = 0;     // of the percent last printed as a plain line
    RateMeter m_meter;
};

// The people's view of a set of ports, on stderr. On a terminal one line per
// port (port, device, bar, percent, rate, time left) redrawn in place and
// fitted to its width and height (one row sums up the rows left out), with
// messages above them; otherwise plain lines with the port in front. At the
// end a table of the results on `tableOut` (none when null; fitted when a
// terminal), or with --watch one line a round. Names are shown escaped
// (Printable) and cut in the middle to fit.
class PortLinesView : public DownloadObserver {
  public:
    PortLinesView(ViewMode mode, bool watch, std::FILE* tableOut);

    void Listed(const std::vector<std::string>& ports) override;
    void Started(int row, const std::string& port, const std::string& device, std::uint32_t bytes,
                 int rate) override;
    void Progressed(int row, std::uint32_t sent, std::uint32_t total) override;
    void Message(int row, const std::string& text, const std::string& detail) override;
    void UsageError(const std::string& text) override { Message(-1, text, ""); }
    void Ended(int row, const PortResult& result) override;
    void Finished(int round, const std::vector<PortResult>& results) override;

  private:
    using Clock = std::chrono::steady_clock;

    struct Row {
        std::string port;
        std::string device;
        std::string state;  // "waiting", "sending", "ok" or the first message
        std::uint32_t sent = 0;
        std::uint32_t total = 0;
        double rate = 0;  // bytes/s
        RateMeter meter;
        int lastDecile = 0;  // of the percent last printed as a plain line
    };

    // The names at the head of each row, cut to share `columns` columns.
    struct Heads {
        std::vector<std::string> text;
        std::size_t columns = 0;
    };

    std::string Prefix(int row) const;
    Heads RowHeads(std::size_t columns) const;
    std::string RowText(const Row& row, const std::string& head, std::size_t columns) const;
    // One row for the rows left out: how many, and in which states.
    std::string MoreRowsText(const std::vector<std::size_t>& shown, std::size_t columns) const;
    // Messages first, then the rows, over the rows drawn before; no more rows
    // than the terminal shows at once, so the cursor can always go back up.
    void Redraw();
    void Erase();
    void PrintTable(const std::vector<PortResult>& results) const;

    std::vector<Row> m_rows;
    ViewMode m_mode;
    bool m_watch;
    std::FILE* m_tableOut;
    std::FILE* m_out = stderr;
    std::vector<std::string> m_pending;  // message lines not yet shown on the terminal
    int m_drawn = 0;                     // rows standing below the cursor's line
    bool m_roundRunning = false;         // its rows are drawn; a message goes above them
    Clock::time_point m_lastDraw;
};

// --json: one JSON object a line for each event of the download, for editors
// and scripts ("event": start, progress, message, end, round), each with the
// "port" it concerns (null for none).
class JsonView : public DownloadObserver {
  public:
    explicit JsonView(std::FILE* out) : m_out(out) {}

    void Listed(const std::vector<std::string>& ports) override { m_ports = ports; }
    void Started(int row, const std::string& port, const std::string& device, std::uint32_t bytes,
                 int rate) override;
    void Progressed(int row, std::uint32_t sent, std::uint32_t total) override;
    void Message(int row, const std::string& text, const std::string& detail) override;
    void UsageError(const std::string& text) override { Message(-1, text, ""); }
    void Ended(int row, const PortResult& result) override;
    void Finished(int round, const std::vector<PortResult>& results) override;

  private:
    // The "port" member of a row's events: its name, or null for the build.
    std::string PortJson(int row) const;
    void Emit(const std::string& object);

    std::vector<std::string> m_ports;
    std::FILE* m_out;
};

}  // namespace kw::cli
