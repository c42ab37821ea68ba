#pragma once

#include <string>

#include "app/file_picker.h"

namespace kw {

// The configuration that goes with a binary: its companion .cfg when one
// exists; none for a .rom image, which carries its own layout, nor for a
// name without an extension.
std::string CompanionConfigOf(const PickedFile& binary);

// The configuration box's text as the binary changes. A companion the dialog
// filled in is its own guess, not the user's choice: a new binary replaces it
// with its own companion, or clears it. A configuration the user typed or
// picked stays.
class CompanionConfigFill {
  public:
    // The configuration box's text once the binary box holds `binary`, the
    // box showing `shown` now.
    std::string ForBinary(const PickedFile& binary, const std::string& shown);
    // The user picked or dropped a configuration: theirs, even when it is the
    // companion.
    void UserChose() { m_filled.clear(); }

  private:
    std::string m_filled;  // what the dialog last put in the box; empty: nothing
};

}  // namespace kw
