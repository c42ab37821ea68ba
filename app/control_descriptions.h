#pragma once

#include <span>

namespace kw {

// What assistive technology says a control is, and its tooltip. The "..."
// buttons' captions say nothing on their own, so their names say what they
// browse for.
struct ControlDescription {
    int id;
    const char* accessibleName;
    const char* toolTip;
};

// Every control of the dialog that takes input or shows progress.
std::span<const ControlDescription> ControlDescriptions();
// Nullptr when `id` has no description.
const ControlDescription* FindControlDescription(int id);

}  // namespace kw
