/*
 * Copies each argv entry into the vector unchanged, the program's name first.
 */
#include "platform/utf8_arguments.h"

namespace kw {

std::vector<std::string> Utf8Arguments(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace kw
