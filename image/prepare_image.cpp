#include "prepare_image.h"

#include <exception>
#include <new>
#include <optional>

#include "image_messages.h"
#include "platform/file_kind.h"
#include "rom_builder.h"
#include "rom_parser.h"

namespace kw {

namespace {

std::string NameRuleText(NameRuleDetail detail) {
    switch (detail) {
        case NameRuleDetail::kSentence:
            return "The file name must end in .bin, .itv or .rom.";
        case NameRuleDetail::kClause:
            return "the binary's name must end in .bin, .rom or .itv";
        case NameRuleDetail::kNone:
            break;
    }
    return std::string();
}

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

bool IsRom(const std::string& binary) { return UpperExtension(binary) == ".ROM"; }

// Why `path` cannot serve as an input file, with the cause code the user is
// shown; an empty fault when it is a regular file this process may read.
// Looks without opening, so nothing can block.
struct InputFault {
    std::string fault;
    int cause = kCauseNone;
};

InputFault FaultOf(const std::string& path) {
    int err = 0;
    const FileKind kind = KindOf(path, err);
    if (kind == FileKind::kMissing) return {OsFileErrorText(err), CauseFromErrno(err)};
    if (kind != FileKind::kRegular) return {KindFault(kind), kCauseAccessDenied};
    if (const int denied = ReadAccess(path)) return {OsFileErrorText(denied), CauseFromErrno(denied)};
    return {};
}

// A file that cannot be read, binary or configuration alike: what the system
// calls the fault, the file and why, then the read error.
bool CheckInput(const std::string& path, MessageSink& messages) {
    const InputFault input = FaultOf(path);
    if (input.fault.empty()) return true;
    messages.ShowMessage(GetFileErrorText(input.cause), path + ": " + input.fault);
    messages.ShowMessage(kReadError);
    return false;
}

// The binary, and the configuration when one is named and the binary is not
// a .rom image (which is sent as it is).
bool CheckInputs(const ImageJob& job, MessageSink& messages) {
    if (!CheckInput(job.binary, messages)) return false;
    return job.config.empty() || IsRom(job.binary) || CheckInput(job.config, messages);
}

std::unique_ptr<std::uint8_t[]> Allocate(const ImageSources& sources) {
    try {
        return sources.allocate ? sources.allocate(kImageCapacity)
                                : std::make_unique<std::uint8_t[]>(kImageCapacity);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The builder reports its own failures; anything it lets escape is reported
// here, under "Error reading ROM!".
bool Build(const ImageJob& job, MessageSink& messages, const ImageSources& sources,
           RomImage& image) {
    std::uint32_t length = 0;
    int built = 0;
    std::string detail;
    try {
        std::optional<CRomBuilder> builder;
        if (sources.files)
            builder.emplace(messages, *sources.files);
        else
            builder.emplace(messages);
        builder->SetNotes(job.notes);
        built = builder->BuildImage(job.binary, job.config, image.bytes.get(), kImageCapacity,
                                    &length);
        detail = builder->ReadErrorDetail();
    } catch (const std::bad_alloc&) {
        built = 0;
        detail = "Out of memory while building the image.";
    } catch (const std::exception& e) {
        built = 0;
        detail = e.what();
    }
    if (!built || length > kImageCapacity) {
        messages.ShowMessage(kReadError, detail);
        return false;
    }
    image.length = length;
    return true;
}

// A .rom goes to the cartridge as it is: one it would reject (malformed, or
// its CRC wrong) is refused with the first fault found. An empty one is the
// empty image's refusal.
bool CheckRom(const ImageJob& job, const std::uint8_t* bytes, std::size_t length,
              MessageSink& messages) {
    if (!IsRom(job.binary) || length == 0) return true;
    const ParsedImage parsed = ParseRomImage(bytes, length);
    if (parsed.WellFormed()) return true;
    const ParseFault& fault = parsed.faults.front();
    messages.ShowMessage(kMalformed, job.binary + ": fault at offset " +
                                         std::to_string(fault.offset) + ": " + fault.what +
                                         " (`kestrelwing-cli inspect` shows it whole; --force "
                                         "sends it all the same)");
    return false;
}

// The .rom check without a build: the file's bytes as the build would copy
// them. One longer than the cartridge takes is the build's refusal.
ImageRefusal CheckRomFile(const ImageJob& job, MessageSink& messages,
                          const ImageSources& sources) {
    if (!IsRom(job.binary)) return ImageRefusal::kNone;
    std::uint64_t length = 0;
    std::string bytes;
    try {
        bytes = sources.files ? ReadFileHead(*sources.files, job.binary, kImageCapacity, length)
                              : ReadFileHead(job.binary, kImageCapacity, length);
    } catch (const FileError& e) {
        messages.ShowMessage(GetFileErrorText(e.Cause()), e.what());
        messages.ShowMessage(kReadError);
        return ImageRefusal::kInput;
    }
    if (length > kImageCapacity ||
        CheckRom(job, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), messages))
        return ImageRefusal::kNone;
    return ImageRefusal::kMalformed;
}

// A binary of no bytes, when the job refuses it, with the file named. One
// that cannot be opened is left to the steps that say why.
bool CheckNotEmpty(const ImageJob& job, MessageSink& messages, const ImageSources& sources) {
    if (!job.refuseEmptyBinary) return true;
    std::uint64_t length = 0;
    try {
        if (sources.files)
            ReadFileHead(*sources.files, job.binary, 0, length);
        else
            ReadFileHead(job.binary, 0, length);
    } catch (const FileError&) {
        return true;
    }
    if (length != 0) return true;
    messages.ShowMessage(IsRom(job.binary) ? kEmptyImage : kEmptyBinary,
                         job.binary + ": the file is empty (0 bytes)");
    return false;
}

PreparedImage Checked() {
    PreparedImage checked;
    checked.ok = true;
    return checked;
}

PreparedImage Refused(ImageRefusal refusal) {
    PreparedImage prepared;
    prepared.refusal = refusal;
    return prepared;
}

}  // namespace

bool CheckBinaryName(const std::string& binary, NameRuleDetail detail, MessageSink& messages) {
    if (IsAcceptedBinaryName(binary)) return true;
    messages.ShowMessage(kNoBinary, NameRuleText(detail));
    return false;
}

// Each step shows its own refusal; a file's faults are found before anything
// opens it, the image's after it is built.
PreparedImage PrepareImage(const ImageJob& job, MessageSink& messages,
                           const ImageSources& sources) {
    if (!CheckBinaryName(job.binary, job.nameDetail, messages)) return Refused(ImageRefusal::kName);
    if (job.checkFiles && !CheckInputs(job, messages)) return Refused(ImageRefusal::kInput);
    // Refusals of what an input holds, found without building, go here:
    // before the buffer is allocated.
    if (!CheckNotEmpty(job, messages, sources)) return Refused(ImageRefusal::kEmptyBinary);
    if (!job.build) {
        const ImageRefusal refusal =
            job.force ? ImageRefusal::kNone : CheckRomFile(job, messages, sources);
        return refusal == ImageRefusal::kNone ? Checked() : Refused(refusal);
    }

    PreparedImage prepared;
    prepared.image.bytes = Allocate(sources);
    if (!prepared.image.bytes) {
        messages.ShowMessage(kNoMemory);
        return Refused(ImageRefusal::kNoMemory);
    }
    if (!Build(job, messages, sources, prepared.image)) return Refused(ImageRefusal::kBuild);
    if (!job.force &&
        !CheckRom(job, prepared.image.bytes.get(), prepared.image.length, messages))
        return Refused(ImageRefusal::kMalformed);
    if (job.refuseEmpty && prepared.image.length == 0) {
        messages.ShowMessage(kEmptyImage);
        return Refused(ImageRefusal::kEmpty);
    }
    prepared.ok = true;
    return prepared;
}

}  // namespace kw
