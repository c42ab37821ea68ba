#pragma once

#include <string>

namespace kw {

// The user guide that ships beside the program, shown in the desktop's browser.
class HelpViewer {
  public:
    virtual ~HelpViewer() = default;
    // False when no browser could be started (or the guide is missing).
    virtual bool ShowHelp() = 0;
    // Where the guide is installed, empty when it cannot be found.
    virtual std::string GuideLocation() = 0;
};

}  // namespace kw
