#pragma once

namespace kw {

// Puts the null device, read-only, on each of standard input, output and
// error that was closed when the program started (writes there still fail).
// Run first in main: a port opened later takes the lowest free descriptor,
// and on 1 or 2 it would get the program's text instead of the image.
void KeepStandardStreamsOpen();

}  // namespace kw
