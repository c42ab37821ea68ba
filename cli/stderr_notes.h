#pragma once

#include <cstdio>
#include <string>

#include "image/build_notes.h"

namespace kw::cli {

// Prints each remark of a build as "file:line: warning: text", the form editors
// and compilers use, so that the place can be jumped to.
class StderrNotes : public BuildNotes {
  public:
    void Add(const BuildNote& note) override {
        std::string where = note.file;
        if (note.line != 0) where += (where.empty() ? "line " : ":") + std::to_string(note.line);
        if (!where.empty()) where += ": ";
        std::fprintf(stderr, "kestrelwing-cli: %s%s: %s\n", where.c_str(),
                     note.kind == BuildNote::Kind::kWarning ? "warning" : "note",
                     note.text.c_str());
        std::fflush(stderr);
    }
};

}  // namespace kw::cli
