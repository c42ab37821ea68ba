/*
 * Checks a download's input files before any port is opened, reporting each fault to a MessageSink
 * and returning false. InputFault classifies a path by its file kind and read access without
 * opening it, and RefuseInput turns such a fault into two messages: the system's error text with
 * the file and its fault, then the fixed read error. CheckBuildInputs checks the binary first and
 * the configuration only when the binary passed. CheckRomImage parses the head of a .rom image and
 * reports its first fault. CheckDownloadInputs chains these in that order.
 */
#include "input_check.h"

#include "platform/file_kind.h"
#include "image/file.h"
#include "image/rom_builder.h"
#include "image/rom_parser.h"
#include "text.h"

namespace kw::cli {

namespace {

constexpr const char* kReadError = "Error reading ROM!";

// Empty for kMissing and kRegular: InputFault reports those through the system's error text
// instead.
std::string KindFault(FileKind kind) {
    switch (kind) {
        case FileKind::kFolder:
            return "a folder, not a file";
        case FileKind::kFifo:
            return "a FIFO, not a regular file";
        case FileKind::kDevice:
            return "a device, not a regular file";
        case FileKind::kSocket:
            return "a socket, not a regular file";
        case FileKind::kOther:
            return "not a regular file";
        case FileKind::kMissing:
        case FileKind::kRegular:
            break;
    }
    return std::string();
}

std::string Detail(const std::string& path, const std::string& fault) {
    return Printable(path) + ": " + fault;
}

}  // namespace

std::string InputFault(const std::string& path) {
    int err = 0;
    const FileKind kind = KindOf(path, err);
    // err is the error KindOf met while looking at the path, so the system's own wording is shown.
    if (kind == FileKind::kMissing) return OsFileErrorText(err);
    if (kind != FileKind::kRegular) return KindFault(kind);
    // A nonzero value from ReadAccess is the error a read would meet; zero lets the file pass.
    if (const int denied = ReadAccess(path)) return OsFileErrorText(denied);
    return std::string();
}

// A file that cannot be read, binary or configuration alike: what the system
// calls the fault, the file and why, then the read error.
void RefuseInput(MessageSink& sink, const std::string& path, const std::string& fault) {
    int err = 0;
    const FileKind kind = KindOf(path, err);
    // A regular file fails only on read access, so its cause comes from ReadAccess again; any kind
    // other than missing or regular counts as access denied.
    const int cause = kind == FileKind::kMissing   ? CauseFromErrno(err)
                      : kind == FileKind::kRegular ? CauseFromErrno(ReadAccess(path))
                                                   : kCauseAccessDenied;
    sink.ShowMessage(GetFileErrorText(cause), Detail(path, fault));
    sink.ShowMessage(kReadError);
}

bool CheckBuildInputs(MessageSink& sink, const std::string& binary, const std::string& config) {
    if (const std::string fault = InputFault(binary); !fault.empty()) {
        RefuseInput(sink, binary, fault);
        return false;
    }
    if (config.empty() || UpperExtension(binary) == ".ROM") return true;
    if (const std::string fault = InputFault(config); !fault.empty()) {
        RefuseInput(sink, config, fault);
        return false;
    }
    return true;
}

bool CheckRomImage(MessageSink& sink, const std::string& binary) {
    if (UpperExtension(binary) != ".ROM") return true;
    // length is the whole file's size, while bytes holds at most kImageCapacity of them: a file
    // one byte over capacity gives length = kImageCapacity + 1 and is passed on here.
    std::uint64_t length = 0;
    std::string bytes;
    try {
        bytes = ReadFileHead(binary, kImageCapacity, length);
    } catch (const FileError& e) {
        sink.ShowMessage(GetFileErrorText(e.Cause()), Printable(e.what()));
        sink.ShowMessage(kReadError);
        return false;
    }
    // An empty image, and one longer than the cartridge takes, are refused by
    // the download itself with their own messages.
    if (bytes.empty() || length > kImageCapacity) return true;
    const ParsedImage image =
        ParseRomImage(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (image.WellFormed()) return true;
    // Only the first fault is reported, with its byte offset into the image.
    const ParseFault& fault = image.faults.front();
    sink.ShowMessage(
        "The ROM image is malformed!",
        Detail(binary, "fault at offset " + std::to_string(fault.offset) + ": " + fault.what +
                           " (`kestrelwing-cli inspect` shows it whole; --force "
                           "sends it all the same)"));
    return false;
}

bool CheckDownloadInputs(MessageSink& sink, const std::string& binary, const std::string& config,
                         bool force) {
    if (!IsAcceptedBinaryName(binary)) return true;
    // The && stops early: with force the image is never parsed, and a failed input check skips the
    // parse.
    return CheckBuildInputs(sink, binary, config) && (force || CheckRomImage(sink, binary));
}

}  // namespace kw::cli
