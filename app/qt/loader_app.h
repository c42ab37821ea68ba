#pragma once

namespace kw {

// The application: names the settings store after the program file, runs the
// main dialog modally and ends.
class CLoaderApp {
  public:
    // Needs a QApplication. Always false: the program ends when it returns.
    bool InitInstance();
};

}  // namespace kw
