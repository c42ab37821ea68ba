// A first word that is no command: said so, with the command meant.
#include "cli/text.h"

#include <gmock/gmock.h>

#include "e2e_support.h"

namespace kw::test {
namespace {

using cli::NearestCommand;
using cli::UnknownCommandMessage;

// The commands a suggestion is drawn from; the message lists them in this order when nothing is
// near.
const std::vector<std::string> kCommands{"build", "inspect", "download", "ports"};

struct NearestCase {
    const char* typed;
    const char* expected;  // nullptr: none is near enough
};

class NearestCommandTest : public ::testing::TestWithParam<NearestCase> {};

TEST_P(NearestCommandTest, FindsTheCommandMeant) {
    const NearestCase& c = GetParam();
    // NearestCommand returns std::nullopt when no command is close enough. Otherwise it returns
    // the command, spelt as listed here.
    const std::optional<std::string> nearest = NearestCommand(c.typed, kCommands);
    if (c.expected == nullptr) {
        EXPECT_EQ(nearest, std::nullopt) << c.typed;
    } else {
        EXPECT_EQ(nearest, std::optional<std::string>(c.expected)) << c.typed;
    }
}

// The cases show that letter case counts as no edit and that two edits still match. "d" and "in"
// match because each begins exactly one command. "xyz", "run", "game.bin" and the empty word are
// too far from every command.
INSTANTIATE_TEST_SUITE_P(
    Typos, NearestCommandTest,
    ::testing::Values(NearestCase{"biuld", "build"},       // neighbours swapped: one edit
                      NearestCase{"dowload", "download"},  // a letter left out
                      NearestCase{"downlaod", "download"}, NearestCase{"port", "ports"},
                      NearestCase{"inspcet", "inspect"},
                      NearestCase{"BUILD", "build"},  // letter case is no edit
                      NearestCase{"bld", "build"},    // two edits
                      NearestCase{"d", "download"},   // the only command it begins
                      NearestCase{"in", "inspect"},
                      NearestCase{"xyz", nullptr}, NearestCase{"run", nullptr},
                      NearestCase{"game.bin", nullptr}, NearestCase{"", nullptr}),
    [](const ::testing::TestParamInfo<NearestCase>& param) {
        // The typed word becomes the test name, with each non-alphanumeric character turned into
        // '_', so "game.bin" gives "game_bin". The empty word is named "empty", since a test name
        // cannot be empty.
        std::string name = param.param.typed;
        for (char& ch : name) {
            // The cast to unsigned char keeps std::isalnum defined for bytes above 127.
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name.empty() ? std::string("empty") : name;
    });

// With a near command the message asks "did you mean". Without one it lists all commands, joined
// by commas and a final "and".
TEST(UnknownCommandMessageTest, NamesTheWordAndTheNearestOrAllCommands) {
    EXPECT_EQ(UnknownCommandMessage("biuld", kCommands),
              std::optional<std::string>("Unknown command \"biuld\": did you mean \"build\"?"));
    EXPECT_EQ(UnknownCommandMessage("game.bin", kCommands),
              std::optional<std::string>("Unknown command \"game.bin\": the commands are build, "
                                         "inspect, download and ports."));
    // Commands and options are CLI11's to judge.
    for (const char* left : {"build", "ports", "--help", "-x", ""}) {
        EXPECT_EQ(UnknownCommandMessage(left, kCommands), std::nullopt) << left;
    }
}

TEST(UnknownCommandTest, TheProgramSaysSoAndExitsWithUsage) {
    TempDir dir;
    // The arguments after the misspelt word are never looked at. The run fails on the first word
    // alone, with exit status 2, the message and a --help hint on stderr, and nothing on stdout.
    const RunResult run = RunCli(dir, {"dowload", "game.bin", "-p", "COM1"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "Unknown command \"dowload\": did you mean \"download\"?\n"
              "Run with --help for more information.\n");
    EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace kw::test
