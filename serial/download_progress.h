#pragma once

#include <cstdint>

namespace kw {

// How a send ended. `accepted`: the bytes the port took, counted as each
// write returns (before its chunk drains): the most the cartridge may have
// received, which after a failure or cancel is more than the progress shows.
struct SendResult {
    bool ok = false;         // every byte accepted and drained
    bool cancelled = false;  // RequestCancel() ended it
    std::uint32_t length = 0;  // the image's bytes; 0 when none was built
    std::uint32_t accepted = 0;
};

// The progress of one send, in bytes; a view that shows steps works them out.
// Called on the thread that sends. Ended follows every Started, once.
class DownloadProgress {
  public:
    virtual ~DownloadProgress() = default;
    // Before the first write of `length` bytes.
    virtual void Started(std::uint32_t length) = 0;
    // `sent` bytes have gone: after each chunk's write and wait for the line,
    // a chunk that failed included (the last report before Ended then).
    virtual void Progressed(std::uint32_t sent) = 0;
    virtual void Ended(const SendResult& result) = 0;
};

}  // namespace kw
