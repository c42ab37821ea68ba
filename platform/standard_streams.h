#pragma once

namespace kw {

// Puts the null device on each of standard input, output and error that was
// closed when the program started. Run first in main: a port opened later
// takes the lowest free descriptor, and on 1 or 2 it would get the program's
// text instead of the image.
void KeepStandardStreamsOpen();

}  // namespace kw
