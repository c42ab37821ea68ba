// The builder as the page calls it: the user's bytes in memory, through the
// same check-and-build step and in the same order of checks as `kestrelwing-cli build`,
// so that the page gives the desktop's image and messages for the same files.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/build_notes.h"
#include "image/file.h"
#include "image/message_sink.h"
#include "image/prepare_image.h"

namespace {

// The two files of one build, each opened by the name the page gave it. A
// configuration named like the binary is still told apart: the check-and-build
// step opens the binary twice (to refuse an empty one, then to build) before
// the configuration.
class InputFiles : public kw::FileOpener {
  public:
    InputFiles(std::string binaryName, std::string binary, std::string configName,
               std::string config, bool hasConfig)
        : m_binaryName(std::move(binaryName)),
          m_binary(std::move(binary)),
          m_configName(std::move(configName)),
          m_config(std::move(config)),
          m_hasConfig(hasConfig) {}

    std::unique_ptr<kw::File> OpenRead(const std::string& path, int& err) const override {
        if (path == m_binaryName && m_binaryOpens < kBinaryOpens) {
            ++m_binaryOpens;
            return std::make_unique<kw::MemoryFile>(m_binary);
        }
        if (m_hasConfig && path == m_configName) return std::make_unique<kw::MemoryFile>(m_config);
        err = 2;  // ENOENT: only the two given files exist
        return nullptr;
    }

  private:
    std::string m_binaryName;
    std::string m_binary;
    std::string m_configName;
    std::string m_config;
    bool m_hasConfig;
    static constexpr int kBinaryOpens = 2;
    mutable int m_binaryOpens = 0;
};

struct Message {
    std::string text;
    std::string detail;
};

class Recorder : public kw::MessageSink, public kw::BuildNotes {
  public:
    using kw::MessageSink::ShowMessage;
    void ShowMessage(const std::string& text, const std::string& detail) override {
        messages.push_back({text, detail});
    }
    // "file:line: warning: text", as the command line prints a remark.
    void Add(const kw::BuildNote& note) override {
        std::string where = note.file;
        if (note.line != 0) where += (where.empty() ? "line " : ":") + std::to_string(note.line);
        if (!where.empty()) where += ": ";
        notes.push_back(where + (note.kind == kw::BuildNote::Kind::kWarning ? "warning" : "note") +
                        ": " + note.text);
    }

    std::vector<Message> messages;
    std::vector<std::string> notes;
};

struct Result {
    std::vector<std::uint8_t> image;
    Recorder log;
};

Result g_result;

template <typename T, typename Field>
const char* At(const std::vector<T>& list, int i, Field field) {
    if (i < 0 || static_cast<std::size_t>(i) >= list.size()) return "";
    return field(list[static_cast<std::size_t>(i)]).c_str();
}

}  // namespace

extern "C" {

// 1 when an image was built; the result stays readable until the next call.
// `configName` null: no configuration. `refuseEmpty` 0: an empty image is
// handed over, as `build` writes it; else refused, as a download refuses it.
int kw_build(const std::uint8_t* binary, std::size_t binaryLength, const char* binaryName,
             const std::uint8_t* config, std::size_t configLength, const char* configName,
             int refuseEmpty) {
    g_result = Result{};
    Recorder& log = g_result.log;
    const std::string name = binaryName ? binaryName : "";
    const InputFiles files(
        name, std::string(reinterpret_cast<const char*>(binary), binaryLength),
        configName ? configName : "",
        std::string(reinterpret_cast<const char*>(config), config ? configLength : 0),
        configName != nullptr);
    // As `build --force` makes it (a .rom as it is), but an empty binary is
    // refused as plain `build` refuses it.
    kw::ImageJob job;
    job.binary = name;
    job.config = configName ? configName : "";
    job.force = true;
    job.notes = &log;
    job.checkFiles = false;
    job.refuseEmptyBinary = true;
    job.refuseEmpty = refuseEmpty != 0;
    const kw::PreparedImage prepared = kw::PrepareImage(job, log, kw::ImageSources{&files, {}});
    if (!prepared.ok) return 0;
    const std::uint8_t* const bytes = prepared.image.bytes.get();
    g_result.image.assign(bytes, bytes + prepared.image.length);
    return 1;
}

const std::uint8_t* kw_image_data() { return g_result.image.data(); }
std::size_t kw_image_length() { return g_result.image.size(); }
int kw_message_count() { return static_cast<int>(g_result.log.messages.size()); }
const char* kw_message_text(int i) {
    return At(g_result.log.messages, i,
              [](const Message& m) -> const std::string& { return m.text; });
}
const char* kw_message_detail(int i) {
    return At(g_result.log.messages, i,
              [](const Message& m) -> const std::string& { return m.detail; });
}
int kw_note_count() { return static_cast<int>(g_result.log.notes.size()); }
const char* kw_note_text(int i) {
    return At(g_result.log.notes, i, [](const std::string& n) -> const std::string& { return n; });
}

}  // extern "C"
