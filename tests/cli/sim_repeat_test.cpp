// kestrelwing-sim --repeat: images sent back to back are reported one by one,
// told apart by the length each declares, and each is held against --expect.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "e2e_support.h"
#include "image/rom_builder.h"
#include "tests/support/recording_sink.h"

namespace kw::test {
namespace {

using ::testing::HasSubstr;

// What the builder makes of `binarySize` bytes of pattern and `config` (the
// size route when empty).
Bytes BuiltImage(std::size_t binarySize, const std::string& config) {
    const Bytes binary = TestPattern(binarySize);
    MemoryOpener opener;
    opener.Add("game.bin", std::string(binary.begin(), binary.end()));
    opener.Add("game.cfg", config);
    RecordingSink sink;
    CRomBuilder builder(sink, opener);
    Bytes image(kImageCapacity);
    std::uint32_t length = 0;
    EXPECT_EQ(builder.BuildImage("game.bin", config.empty() ? "" : "game.cfg", image.data(),
                                 kImageCapacity, &length),
              1);
    image.resize(length);
    return image;
}

// The pieces a case sends, by name: images of 8249, 569 and 32833 bytes, and
// bytes that are no image.
const std::map<std::string, Bytes>& Pieces() {
    static const std::map<std::string, Bytes> pieces{
        {"game", BuiltImage(8192, "")},
        {"small", BuiltImage(3, "[mapping]\n$0000 - $00FF = $5000\n")},
        {"large", BuiltImage(32768, "")},
        {"junk", Bytes(100, 0x55)},
    };
    return pieces;
}

// Writes `bytes` to the simulator's line in one stream, raw, as a loader that
// sends images back to back does; the line's settings are put back after.
// False when the line did not take them within 10 s.
bool SendBackToBack(const std::string& device, const Bytes& bytes) {
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    termios found{};
    tcgetattr(fd, &found);
    termios raw = found;
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::size_t done = 0;
    while (done < bytes.size() && std::chrono::steady_clock::now() < deadline) {
        pollfd pfd{fd, POLLOUT, 0};
        if (poll(&pfd, 1, 100) <= 0) continue;
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) done += static_cast<std::size_t>(n);
    }
    tcsetattr(fd, TCSADRAIN, &found);
    close(fd);
    return done == bytes.size();
}

// The simulator's reports, one each: text reports begin with "received ",
// JSON reports are lines.
std::vector<std::string> Reports(const std::string& verdict, bool json) {
    const std::string start = json ? "{" : "received ";
    std::vector<std::string> reports;
    std::size_t at = verdict.rfind(start, 0) == 0 ? 0 : std::string::npos;
    while (at != std::string::npos) {
        const std::size_t next = verdict.find("\n" + start, at);
        reports.push_back(verdict.substr(at, next == std::string::npos ? next : next + 1 - at));
        at = next == std::string::npos ? next : next + 1;
    }
    return reports;
}

struct RepeatCase {
    const char* name;
    std::vector<std::string> sent;  // pieces, in one stream
    const char* expect;             // the piece given to --expect; nullptr: none
    bool json;
    std::vector<std::vector<std::string>> reports;  // what each report says, in order
    int status;
};

class SimRepeatTest : public ::testing::TestWithParam<RepeatCase> {
  protected:
    TempDir dir;
};

TEST_P(SimRepeatTest, ReportsEachImageOnItsOwn) {
    const RepeatCase& c = GetParam();
    // 1 s without a byte ends the simulator once everything is in.
    std::vector<std::string> args{"--repeat", "--idle-timeout", "1"};
    if (c.expect) {
        WriteBytes(dir / "expected.rom", Pieces().at(c.expect));
        args.insert(args.end(), {"--expect", dir / "expected.rom"});
    }
    if (c.json) args.push_back("--json");
    Simulator sim(dir, args);
    Bytes stream;
    for (const std::string& piece : c.sent)
        stream.insert(stream.end(), Pieces().at(piece).begin(), Pieces().at(piece).end());

    ASSERT_TRUE(SendBackToBack(sim.Device(), stream));

    EXPECT_EQ(sim.Wait(), c.status) << sim.Verdict();
    const std::vector<std::string> reports = Reports(sim.Verdict(), c.json);
    ASSERT_EQ(reports.size(), c.reports.size()) << sim.Verdict();
    for (std::size_t i = 0; i < reports.size(); ++i)
        for (const std::string& text : c.reports[i])
            EXPECT_THAT(reports[i], HasSubstr(text)) << "report " << i + 1;
}

const std::string kMatches = "byte for byte";
const std::string kGood = "\nwell-formed\n";

INSTANTIATE_TEST_SUITE_P(
    Streams, SimRepeatTest,
    ::testing::Values(RepeatCase{"ImagesOfThreeSizes",
                                 {"game", "small", "large", "small"},
                                 nullptr,
                                 false,
                                 {{"received 8249 bytes", kGood},
                                  {"received 569 bytes", kGood},
                                  {"received 32833 bytes", kGood},
                                  {"received 569 bytes", kGood}},
                                 0},
                      RepeatCase{"ExpectChecksEveryImage",
                                 {"game", "game", "game"},
                                 "game",
                                 false,
                                 {{"received 8249 bytes", kMatches},
                                  {"received 8249 bytes", kMatches},
                                  {"received 8249 bytes", kMatches}},
                                 0},
                      RepeatCase{"ExpectFindsTheOneImageThatDiffers",
                                 {"game", "small", "game"},
                                 "game",
                                 false,
                                 {{"received 8249 bytes", kMatches},
                                  {"received 569 bytes", "differs from"},
                                  {"received 8249 bytes", kMatches}},
                                 1},
                      RepeatCase{"JsonReportPerImage",
                                 {"small", "game"},
                                 "small",
                                 true,
                                 {{"\"received\":569,", "\"match\":true", "\"wellFormed\":true"},
                                  {"\"received\":8249,", "\"match\":false", "\"wellFormed\":true"}},
                                 1},
                      RepeatCase{
                          "BytesThatDeclareNoLengthAfterAnImage",
                          {"small", "junk"},
                          nullptr,
                          false,
                          {{"received 569 bytes", kGood}, {"received 100 bytes", "MALFORMED"}},
                          1}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kw::test
