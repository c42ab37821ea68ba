#pragma once

#include <cstdio>
#include <string>

#include "image/message_sink.h"
#include "printable.h"

namespace kw::cli {

// Prints each message on its own line, in order, then its detail indented;
// names in them are shown escaped.
class StderrSink : public MessageSink {
  public:
    using MessageSink::ShowMessage;
    void ShowMessage(const std::string& text, const std::string& detail) override {
        std::fprintf(stderr, "kestrelwing-cli: %s\n", Printable(text).c_str());
        if (!detail.empty()) std::fprintf(stderr, "  %s\n", Printable(detail).c_str());
        std::fflush(stderr);
    }
};

}  // namespace kw::cli
