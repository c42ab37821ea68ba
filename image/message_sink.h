#pragma once

#include <string>

namespace kw {

// Where user-facing messages go: a modal box in the dialog, stderr on the
// command line, a recorder in tests. `text` is the fixed message; `detail` is
// an optional extra line for the command-line user (file, OS error, remedy).
class MessageSink {
  public:
    virtual ~MessageSink() = default;
    virtual void ShowMessage(const std::string& text, const std::string& detail) = 0;
    void ShowMessage(const std::string& text) { ShowMessage(text, std::string()); }
    // News the user asked for rather than a problem (their own cancel): a box
    // shows it with the information icon; elsewhere it is a message like any.
    virtual void ShowInformation(const std::string& text, const std::string& detail) {
        ShowMessage(text, detail);
    }
};

}  // namespace kw
