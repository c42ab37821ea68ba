#pragma once

namespace kw {

// Why a download is refused before anything is built or sent. Each front end
// shows the refusal's message; what it does besides (the dialog moves the
// focus to the binary's box after kBinary) is its own.
enum class Refusal {
    kNone,    // nothing refused: the download may start
    kNoPort,  // no port is ready
    kBinary,  // no binary named, or its name ends in none of .bin, .rom and .itv
    kRate,    // no baud rate chosen
};

// The first refusal, in the dialogs' order: the port, then the binary, then
// the rate.
constexpr Refusal FirstRefusal(bool portReady, bool binaryNamed, bool rateChosen) {
    if (!portReady) return Refusal::kNoPort;
    if (!binaryNamed) return Refusal::kBinary;
    if (!rateChosen) return Refusal::kRate;
    return Refusal::kNone;
}

// The refusal's message-box text; empty for kNone.
const char* RefusalMessage(Refusal refusal);

}  // namespace kw
