/*
 * Maps each refusal to the message-box text that the dialogs show for it.
 */
#include "serial/core/refusal.h"

#include "image/image_messages.h"
#include "serial/core/messages.h"

namespace kw {

const char* RefusalMessage(Refusal refusal) {
    switch (refusal) {
        case Refusal::kNoPort:
            return kNoPort;
        case Refusal::kBinary:
            return kNoBinary;
        case Refusal::kRate:
            return kBadBaud;
        case Refusal::kNone:
            break;
    }
    // kNone, and any value outside the listed cases, ends here with an empty text.
    return "";
}

}  // namespace kw
