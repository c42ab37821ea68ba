#include <cerrno>
#include <cstring>
#include <string>

#include "serial/comm_port.h"

namespace kw {

std::string DescribePortError(int error) {
    switch (error) {
        case 0:
            return std::string();
        case ETIMEDOUT:
            return "The port did not take the data in time: the device stopped reading, or flow "
                   "control is holding the line.";
        case EIO:
        case ENXIO:
        case ENODEV:
            return "The device went away (hung up or unplugged).";
        default:
            return std::strerror(error);
    }
}

}  // namespace kw
