#pragma once

#include <QString>

namespace kw {

// The program file's name without folder and last extension: "my.loader.exe"
// gives "my.loader". Names the settings file and captions every message box.
QString ApplicationNameFromPath(const QString& programPath);

}  // namespace kw
