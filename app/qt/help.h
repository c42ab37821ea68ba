#pragma once

#include <QString>
#include <functional>

class QObject;

namespace kw {

// The user guide that ships with the program: beside the program file in a
// build tree, under share/doc/kestrelwing when installed. Empty when absent.
QString UserGuidePath(const QString& programFolder);

// Asks the desktop's opener (xdg-open, found on PATH) to show the user guide.
// False at once when the guide or the opener is missing; otherwise the
// opener runs as a child of `owner`, and `failed` is called on the UI thread
// if it cannot start or ends with a failure (no viewer could be started).
bool OpenUserGuide(const QString& programFolder, QObject& owner, std::function<void()> failed);

// Lets go of the openers still running under `owner` without calling their
// `failed` (the owner is going).
void ForgetGuideOpeners(QObject& owner);

}  // namespace kw
