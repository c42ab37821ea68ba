#pragma once

#include <QString>

namespace kw {

// The application: names the settings store after the program file, runs the
// main dialog modally and ends.
class CLoaderApp {
  public:
    // Needs a QApplication. Always false: the program ends when it returns.
    bool InitInstance();
};

// The organisation the settings are kept under.
inline const QString kRegistryKey = QStringLiteral("Kestrelwing");

}  // namespace kw
