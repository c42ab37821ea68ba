#pragma once

#include <string>

namespace kw {

// A remark on a build that does not stop it: a warning about the configuration
// file, or a note on the layout chosen. `file` and `line` say where (empty and 0
// when nowhere in particular).
struct BuildNote {
    enum class Kind { kWarning, kNote };
    Kind kind;
    std::string file;
    unsigned line;
    std::string text;
};

// Receives the remarks of a build. The command line prints them; the dialog,
// whose messages are fixed boxes, has none.
class BuildNotes {
  public:
    virtual ~BuildNotes() = default;
    virtual void Add(const BuildNote& note) = 0;
};

}  // namespace kw
