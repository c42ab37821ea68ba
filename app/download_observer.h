#pragma once

namespace kw {

// Told when a download starts and ends, on the UI thread, so that a front end
// can hold back input meanwhile (only a cancel gets through).
class DownloadObserver {
  public:
    virtual ~DownloadObserver() = default;
    virtual void DownloadStarted() = 0;
    // After the worker has ended; `succeeded` when every byte was sent.
    virtual void DownloadFinished(bool succeeded) = 0;
};

}  // namespace kw
