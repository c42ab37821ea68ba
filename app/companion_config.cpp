#include "app/companion_config.h"

#include "image/input_names.h"

namespace kw {

std::string CompanionConfigOf(const PickedFile& binary) {
    const std::string companion = CompanionConfigName(binary.path);
    return !companion.empty() && PathExists(companion) ? companion : std::string();
}

std::string CompanionConfigFill::ForBinary(const PickedFile& binary, const std::string& shown) {
    // An empty box holds no choice; a text other than the one filled in is
    // the user's.
    if (!shown.empty() && shown != m_filled) return shown;
    m_filled = CompanionConfigOf(binary);
    return m_filled;
}

}  // namespace kw
