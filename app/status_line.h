#pragma once

#include <string>

namespace kw {

// The one-line status in the progress bar's row: what a running download is
// doing, then how the last one ended. Empty text: nothing shown.
class StatusLine {
  public:
    virtual ~StatusLine() = default;
    virtual void SetStatus(const std::string& text) = 0;
};

}  // namespace kw
