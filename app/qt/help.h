#pragma once

#include <QString>

namespace kw {

// The user guide that ships with the program: beside the program file in a
// build tree, under share/doc/kestrelwing when installed. Empty when absent.
QString UserGuidePath(const QString& programFolder);

// Opens the user guide in the desktop's browser; false when it cannot.
bool OpenUserGuide(const QString& programFolder);

}  // namespace kw
