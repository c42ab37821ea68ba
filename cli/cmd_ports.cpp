#include "commands.h"
#include "stderr_sink.h"

namespace kw::cli {

int RunPorts() {
    StderrSink().ShowMessage("ports is not available in this build");
    return kExitFailure;
}

}  // namespace kw::cli
