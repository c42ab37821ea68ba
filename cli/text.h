#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kw::cli {

// ---- text for a terminal ----

// The length of the well-formed UTF-8 sequence of 2 to 4 bytes at the start
// of `text`, with its code point in `code`; 0 when there is none (ASCII
// included).
std::size_t Utf8Length(std::string_view text, char32_t& code);

// `text` safe to print on a terminal: control characters (C0, DEL, and C1 as
// UTF-8 or as lone bytes) and bytes that are not UTF-8 become \n, \t, \r or
// \xNN, so a file or device name cannot move the cursor or recolour the
// screen. Applying it twice changes nothing more.
std::string Printable(std::string_view text);

// The columns `text` takes on a terminal: East Asian wide and fullwidth
// characters two, combining marks and zero-width characters none, anything
// else (a byte that is not UTF-8 included) one.
std::size_t DisplayWidth(std::string_view text);

// `text` cut after at most `columns` columns, never inside a character.
std::string FitWidth(std::string_view text, std::size_t columns);

// `text` with spaces after it up to `columns` columns; as it is when wider.
std::string PadWidth(std::string_view text, std::size_t columns);

// A progress line for a terminal `columns` wide: `head`, a bar of `sent` of
// `total` bytes up to `barWidth` cells, then `tail`. The bar narrows, then
// goes, then the head is cut, then the tail: a line that wrapped could not be
// redrawn in place. The last column stays free, where some terminals wrap
// already.
std::string ProgressLine(const std::string& head, std::uint64_t sent, std::uint64_t total,
                         std::size_t barWidth, const std::string& tail, std::size_t columns);

// ---- fitting rows to a terminal's columns and rows ----

// `text` in at most `columns` columns: as it is when it fits, else its first
// `head` columns, "…" and as much of its end as fits, so that the end that
// tells ports apart (`…/pts/16`) stays. `head` at `columns` or more keeps
// the start and cuts the end.
std::string CutMiddle(std::string_view text, std::size_t columns, std::size_t head);

// Each of `names` cut in the middle to `columns`, with the cut chosen so
// that names that differ still differ where any cut can tell them apart.
std::vector<std::string> DistinctCuts(const std::vector<std::string>& names, std::size_t columns);

// As many of `fields`, from the first, as fit in `columns` joined by two
// spaces; the first cut at its end when even it alone does not fit.
std::string FitFields(const std::vector<std::string>& fields, std::size_t columns);

// Which of the rows ranked `rank` (lower is shown first, ties in order) a
// block `height` rows high shows, in their order: all when they fit, else
// the `height - 1` first ranked, leaving one row to sum up the rest.
std::vector<std::size_t> RowsThatFit(const std::vector<int>& rank, std::size_t height);

// ---- a first word that is no command ----

// The command among `commands` that `typed` most likely meant: the one within
// two edits (a swap of neighbours counts as one, letter case is ignored), or
// the only one that `typed` begins; none when no command is that close.
std::optional<std::string> NearestCommand(std::string_view typed,
                                          const std::vector<std::string>& commands);

// What to tell a user whose first word `typed` is no command: that it is
// unknown, with the nearest command or else the list. None when `typed` is a
// command or an option (CLI11 reports those).
std::optional<std::string> UnknownCommandMessage(std::string_view typed,
                                                 const std::vector<std::string>& commands);

}  // namespace kw::cli
