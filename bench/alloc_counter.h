#pragma once

#include <cstddef>

namespace kw::bench {

// The global operator new of the benchmark programs counts the bytes that are
// live; these read and reset the high-water mark.
void ResetPeakBytes();
std::size_t PeakBytesSinceReset();  // beyond what was live at the reset

}  // namespace kw::bench
