/*
 * Keeps the dialog's accessible names and tooltips in one constant table. The table is handed out
 * whole as a span, or looked up one control at a time.
 */
#include "app/control_descriptions.h"

#include "app/resource_ids.h"

namespace kw {

namespace {

// Eleven entries, one per control id. The lookup returns the first match, so a repeated id would
// hide its later entry.
constexpr ControlDescription kDescriptions[] = {
    {IDC_BINARY, "Binary file name",
     "The cartridge binary (.bin, .itv) or ROM image (.rom) to download. You can also drop a "
     "file on the dialog."},
    {IDC_BROWSE_BINARY, "Browse for binary file", "Choose the binary file"},
    {IDC_CONFIG, "Config file name",
     "The memory-map configuration (.cfg); empty for a standard layout"},
    {IDC_BROWSE_CONFIG, "Browse for config file", "Choose the configuration file"},
    {IDC_PORT, "Port", "The serial port the cartridge is attached to"},
    {IDC_BAUD, "Baud rate", "The line speed in bits per second"},
    {IDOK, "Download", "Send the image to the cartridge (Enter)"},
    {IDCANCEL, "Exit", "Close the program, or cancel a running download (Esc)"},
    {IDHELP, "Help", "Open the user guide (F1)"},
    {IDC_PROGRESS, "Download progress", "How far the download is, and how the last one ended"},
    {IDC_ANIMATE, "Busy", "Moves while a download runs"},
};

}  // namespace

std::span<const ControlDescription> ControlDescriptions() { return kDescriptions; }

// Scans the table in order and returns a pointer into its static storage, so the pointer stays
// valid for the whole run.
const ControlDescription* FindControlDescription(int id) {
    for (const ControlDescription& d : kDescriptions) {
        if (d.id == id) return &d;
    }
    return nullptr;
}

}  // namespace kw
