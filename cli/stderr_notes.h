#pragma once

#include <cstdio>
#include <string>

#include "image/build_notes.h"
#include "printable.h"

namespace kw::cli {

// A remark of a build as one line, "file:line: warning: text", the form
// editors and compilers use, so that the place can be jumped to.
inline std::string NoteText(const BuildNote& note) {
    std::string where = note.file;
    if (note.line != 0) where += (where.empty() ? "line " : ":") + std::to_string(note.line);
    if (!where.empty()) where += ": ";
    return where + (note.kind == BuildNote::Kind::kWarning ? "warning: " : "note: ") + note.text;
}

// Prints each remark of a build on stderr, names escaped.
class StderrNotes : public BuildNotes {
  public:
    void Add(const BuildNote& note) override {
        std::fprintf(stderr, "kestrelwing-cli: %s\n", Printable(NoteText(note)).c_str());
        std::fflush(stderr);
    }
};

}  // namespace kw::cli
