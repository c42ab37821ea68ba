/*
 * Maps an errno from a port operation to a message for the user, with the timeout and hang-up
 * cases worded for a download.
 */
#include <cerrno>
#include <cstring>
#include <string>

#include "serial/comm_port.h"

namespace kw {

bool DeviceWentAway(int error) { return error == EIO || error == ENXIO || error == ENODEV; }

std::string DescribePortError(int error) {
    // No error gives an empty message.
    if (error == 0) return std::string();
    // ETIMEDOUT is what the POSIX port reports when its stall watch runs out.
    if (error == ETIMEDOUT)
        return "The port did not take the data in time: the device stopped reading, or flow "
               "control is holding the line. Check that the cartridge is on and "
               "connected, then download again.";
    if (DeviceWentAway(error)) return "The device went away (hung up or unplugged): plug it back in, then "
               "download again.";
    return std::strerror(error);
}

}  // namespace kw
