#include "commands.h"
#include "stderr_sink.h"

namespace kw::cli {

int RunDownload(const DownloadOptions&) {
    StderrSink().ShowMessage("download is not available in this build");
    return kExitFailure;
}

}  // namespace kw::cli
