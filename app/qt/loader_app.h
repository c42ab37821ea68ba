#pragma once

#include <string>

namespace kw {

// The application: names the settings store after the program file, runs the
// main dialog modally and ends.
class CLoaderApp {
  public:
    // Needs a QApplication. Always false: the program ends when it returns.
    // `binary` and `config` (from the command line) fill the boxes.
    bool InitInstance(const std::string& binary = {}, const std::string& config = {});
};

// The program: --help and --version print and end before any window (and
// without a display); otherwise the dialog, with the files named. The exit
// status: 0, or 2 for arguments it does not take.
int RunLoaderProgram(int argc, char* argv[]);

}  // namespace kw
