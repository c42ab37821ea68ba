#pragma once

#include <vector>

#include "image/build_notes.h"

namespace kw::test {

// Keeps every remark of a build in order.
class RecordingNotes : public BuildNotes {
  public:
    void Add(const BuildNote& note) override { notes.push_back(note); }
    std::vector<BuildNote> notes;
};

}  // namespace kw::test
