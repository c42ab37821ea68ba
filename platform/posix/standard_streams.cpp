#include "platform/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kw {

void KeepStandardStreamsOpen() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lower ones are open by now, so this takes `fd` itself, for the
        // life of the program. Read-only: a write to standard output or
        // error still fails as it did on the closed stream, so the command
        // can tell its output was lost.
        ::open("/dev/null", O_RDONLY);
    }
}

}  // namespace kw
