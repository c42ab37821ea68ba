#pragma once

namespace kw {

// F1: the user guide that ships beside the program.
class HelpViewer {
  public:
    virtual ~HelpViewer() = default;
    virtual void ShowHelp() = 0;
};

}  // namespace kw
