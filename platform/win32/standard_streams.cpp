#include "platform/standard_streams.h"

namespace kw {

// A port is a handle here, never a C descriptor, so it cannot take a stream's place.
void KeepStandardStreamsOpen() {}

}  // namespace kw
