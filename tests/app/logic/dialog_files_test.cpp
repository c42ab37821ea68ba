// Files given the usual ways: dropped on the dialog (paths or file:// URLs)
// and named on the command line, with --help and --version.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/start_files.h"
#include "tests/app/logic/dialog_fakes.h"
#include "tests/support/temp_dir.h"

using namespace kw;
using namespace kw::test;
using Strings = std::vector<std::string>;

// Each pair is a dropped item and the path the test expects from it, where "" means it is not a
// local file. The scheme is matched in any case, the host may be empty or localhost, and each
// escape gives one byte, so the three escapes in the fourth case give three bytes. A % without two
// hex digits after it stays as it is. A drive letter loses the slash in front of it, and a plain
// Windows path passes through unchanged.
TEST(DroppedItems, FileUrlsBecomePathsOtherUrlsNothing) {
    const std::pair<const char*, const char*> cases[] = {
        {"/roms/game.bin", "/roms/game.bin"},
        {"file:///roms/game.bin", "/roms/game.bin"},
        {"file:///roms/my%20game%2b1.bin", "/roms/my game+1.bin"},
        {"file:///roms/%E2%82%AC.bin", "/roms/\xE2\x82\xAC.bin"},
        {"FILE://localhost/roms/a.cfg", "/roms/a.cfg"},
        {"file:///C:/roms/a.bin", "C:/roms/a.bin"},
        {"file:///roms/100%.bin", "/roms/100%.bin"},  // a lone % stays
        {"file://otherhost/roms/a.bin", ""},
        {"https://example.org/a.bin", ""},
        {"C:\\roms\\a.bin", "C:\\roms\\a.bin"},
    };
    // Streaming the item names the failing case in the test output.
    for (const auto& [item, path] : cases) EXPECT_EQ(LocalPathFromDropped(item), path) << item;
}

// One command-line case: its name becomes the test's suffix, and empty strings stand for a file
// not named.
struct Arguments {
    const char* name;
    Strings arguments;
    StartRequest::Action action;
    const char* binary;
    const char* config;
};

class StartArguments : public ::testing::TestWithParam<Arguments> {};

TEST_P(StartArguments, NameTheFilesOrAskForHelpOrVersion) {
    const Arguments& c = GetParam();
    const StartRequest request = ParseStartArguments(c.arguments);
    EXPECT_EQ(request.action, c.action);
    EXPECT_EQ(request.binary, c.binary);
    EXPECT_EQ(request.config, c.config);
    // The error text must be empty for every action except kError, and non-empty for kError, so
    // each refused case also needs a message.
    EXPECT_EQ(request.error.empty(), c.action != StartRequest::Action::kError);
}

using A = StartRequest::Action;
// The lambda names each instance from its `name`, so the names must be unique and use only
// letters, digits and underscores. ConfigFirst shows an upper-case .CFG still sorted as a config.
// After "--" a leading dash no longer makes an option.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartArguments,
    ::testing::Values(
        Arguments{"None", {}, A::kRun, "", ""},
        Arguments{"Binary", {"game.bin"}, A::kRun, "game.bin", ""},
        Arguments{"BinaryAndConfig", {"game.bin", "map.cfg"}, A::kRun, "game.bin", "map.cfg"},
        Arguments{"Help", {"game.bin", "--help"}, A::kHelp, "", ""},
        Arguments{"ShortHelp", {"-h"}, A::kHelp, "", ""},
        Arguments{"Version", {"--version"}, A::kVersion, "", ""},
        Arguments{"UnknownOption", {"--port=COM1"}, A::kError, "", ""},
        Arguments{"TooMany", {"a.bin", "a.cfg", "b.cfg"}, A::kError, "", ""},
        // Sorted by extension as drops are.
        Arguments{"LoneConfig", {"demo.cfg"}, A::kRun, "", "demo.cfg"},
        Arguments{"ConfigFirst", {"map.CFG", "game.bin"}, A::kRun, "game.bin", "map.CFG"},
        Arguments{"TwoBinaries", {"a.bin", "b.itv"}, A::kError, "", ""},
        Arguments{"TwoConfigs", {"a.cfg", "b.cfg"}, A::kError, "", ""},
        Arguments{"DashNameAfterEndOfOptions", {"--", "-odd.bin"}, A::kRun, "-odd.bin", ""}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(StartArguments, UsageAndVersionNameTheProgram) {
    // rfind with position 0 compares only at the start, so equality with 0 is a starts-with test.
    EXPECT_EQ(StartUsageText("Kestrelwing").rfind("Usage: Kestrelwing [BINARY [CONFIG]]\n", 0), 0u);
    // KW_VERSION is pasted into the literal here, so it has to expand to a string literal.
    EXPECT_EQ(StartVersionText("Kestrelwing"), "Kestrelwing " KW_VERSION "\n");
}

// The Windows dialog shows the usage in a message box, in a proportional font:
// spaces after a word line nothing up there. So each argument stands on a line
// of its own with its text indented below it, and no line is long enough for
// the box to break it (Wine's breaks lines past about 48 characters).
TEST(StartArguments, UsageIsAListThatNeedsNoColumns) {
    const std::string usage = StartUsageText("Kestrelwing");
    Strings lines;
    // The loop stops only when the usage ends in a newline: the last find then gives size - 1, and
    // `at` becomes size.
    for (std::size_t at = 0, end; at < usage.size(); at = end + 1) {
        end = usage.find('\n', at);
        lines.push_back(usage.substr(at, end - at));
    }
    for (const std::string& line : lines) {
        // A limit of 44 keeps a margin under the roughly 48 characters at which Wine breaks a
        // line.
        EXPECT_LE(line.size(), 44u) << line;
        // The search for a double space starts after the indent, so indenting is allowed but
        // aligning is not. "    Show this help" passes and "--help  Show" fails. A line of only
        // spaces is searched from 0.
        const std::size_t text = line.find_first_not_of(' ');
        EXPECT_EQ(line.find("  ", text == std::string::npos ? 0 : text), std::string::npos)
            << "aligned by spaces: " << line;
    }
    for (const char* argument : {"BINARY", "CONFIG", "--help", "--version"}) {
        const auto at = std::find(lines.begin(), lines.end(), argument);
        ASSERT_NE(at, lines.end()) << argument << " on a line of its own";
        // This guard keeps at[1] below from reading past the last line.
        ASSERT_NE(at + 1, lines.end()) << argument;
        EXPECT_EQ(at[1].rfind("    ", 0), 0u) << argument << ": its text indented below it";
        // Exactly four spaces: a fifth space at index 4 would mean deeper indenting.
        EXPECT_NE(at[1][4], ' ') << argument;
    }
}

struct BinaryWayCase {
    const char* name;
    // A plain function pointer, so the cases below turn captureless lambdas into pointers with
    // unary +.
    void (*give)(CLoaderDlg&, const std::string& path);
};

struct Drop {
    const char* name;
    Strings existing;    // files in the folder
    Strings dropped;     // names within the folder; "url:" makes a file:// URL
    // "typed" is a marker for the text typed before the drop, expected to be left unchanged.
    const char* binary;  // expected box texts, within the folder; "" for empty
    const char* config;
};

class DialogDrop : public ::testing::TestWithParam<Drop> {};

TEST_P(DialogDrop, ACfgGoesToTheConfigBoxAnythingElseToTheBinaryBox) {
    const Drop& c = GetParam();
    const TempDir folder;
    for (const std::string& name : c.existing) folder.Write(name, "x");
    DialogRig rig;
    CLoaderDlg& dlg = rig.Start();
    // This is set after Start, so a drop must either replace it or keep it.
    rig.window.texts[IDC_BINARY] = "typed.bin";
    Strings items;
    for (const std::string& name : c.dropped) {
        items.push_back(name.rfind("url:", 0) == 0 ? "file://" + (folder / name.substr(4))
                                                   : folder / name);
    }

    dlg.OnDropFiles(items);
    // Turns a name into its path within the folder, leaving "" as "".
    auto in = [&](const char* name) { return std::string(*name ? folder / name : ""); };
    EXPECT_EQ(rig.window.texts[IDC_BINARY],
              std::string(c.binary) == "typed" ? "typed.bin" : in(c.binary));
    EXPECT_EQ(rig.window.texts[IDC_CONFIG], in(c.config));
    // A drop also makes its folder the dialog's remembered directory.
    EXPECT_EQ(dlg.Directory(), folder.Path().string());
}

// BinaryWithCompanion fills the config box from the .cfg beside the binary. In the last case the
// dropped .cfg beats that companion, even though it comes first in the drop.
INSTANTIATE_TEST_SUITE_P(
    Cases, DialogDrop,
    ::testing::Values(
        Drop{"BinaryWithCompanion", {"game.bin", "game.cfg"}, {"game.bin"}, "game.bin", "game.cfg"},
        Drop{"BinaryWithoutCompanion", {"game.itv"}, {"url:game.itv"}, "game.itv", ""},
        Drop{"ConfigKeepsTheBinary", {"map.CFG"}, {"map.CFG"}, "typed", "map.CFG"},
        Drop{"BothAtOnceTheDroppedConfigWins",
             {"game.bin", "game.cfg", "other.cfg"},
             {"other.cfg", "game.bin"},
             "game.bin",
             "other.cfg"}),
    [](const auto& param) { return std::string(param.param.name); });

// A URL that is not a file changes neither the box nor the directory.
TEST(DialogDrop, ADropWithoutALocalFileChangesNothing) {
    DialogRig rig;
    CLoaderDlg& dlg = rig.Start();
    rig.window.texts[IDC_BINARY] = "typed.bin";
    dlg.OnDropFiles({"https://example.org/game.bin"});
    EXPECT_EQ(rig.window.texts[IDC_BINARY], "typed.bin");
    EXPECT_EQ(dlg.Directory(), "");
}

TEST(DialogStartFiles, FillTheBoxesWithAbsoluteNames) {
    const TempDir folder;
    folder.Write("game.bin", "x");
    folder.Write("game.cfg", "x");
    // The working directory is changed so that relative names resolve in the folder, and it is
    // restored at the end.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    DialogRig rig;
    CLoaderDlg& dlg = rig.Start();

    // An empty config name lets the companion game.cfg fill the box, as a drop would.
    dlg.OpenStartFiles("game.bin", "");
    EXPECT_EQ(rig.window.texts[IDC_BINARY], folder / "game.bin");
    EXPECT_EQ(rig.window.texts[IDC_CONFIG], folder / "game.cfg");
    EXPECT_EQ(dlg.Directory(), folder.Path().string());

    // "./" and "../" are resolved, so the boxes hold the normalised absolute names.
    dlg.OpenStartFiles("./game.bin", "../elsewhere/map.cfg");
    EXPECT_EQ(rig.window.texts[IDC_BINARY], folder / "game.bin");
    EXPECT_EQ(rig.window.texts[IDC_CONFIG],
              (folder.Path().parent_path() / "elsewhere/map.cfg").string());
    std::filesystem::current_path(before);
}

// A folder is no binary, whether dropped or named on the command line: a
// message names it and says what is needed; the boxes keep their texts.
class DialogFolder : public ::testing::TestWithParam<BinaryWayCase> {};

TEST_P(DialogFolder, IsRefusedAsTheBinaryWithAMessage) {
    const TempDir folder;
    const std::string games = folder / "games.bin";
    // A folder named like a binary shows that the .bin extension alone is not enough.
    std::filesystem::create_directory(games);
    DialogRig rig;
    CLoaderDlg& dlg = rig.Start();
    rig.window.texts[IDC_BINARY] = "typed.bin";
    rig.window.texts[IDC_CONFIG] = "typed.cfg";

    GetParam().give(dlg, games);
    EXPECT_EQ(rig.window.texts[IDC_BINARY], "typed.bin");
    EXPECT_EQ(rig.window.texts[IDC_CONFIG], "typed.cfg");
    ASSERT_EQ(rig.display.messages.size(), 1u);
    EXPECT_EQ(rig.display.messages[0],
              games + " is a folder: a binary file (.bin, .itv or .rom) is needed.");
    // A refused folder leaves the remembered directory empty.
    EXPECT_EQ(dlg.Directory(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DialogFolder,
    ::testing::Values(
        BinaryWayCase{"Dropped",
                      +[](CLoaderDlg& dlg, const std::string& path) { dlg.OnDropFiles({path}); }},
        BinaryWayCase{
            "DroppedAsUrl",
            +[](CLoaderDlg& dlg, const std::string& path) { dlg.OnDropFiles({"file://" + path}); }},
        BinaryWayCase{"Argument", +[](CLoaderDlg& dlg,
                                      const std::string& path) { dlg.OpenStartFiles(path, ""); }}),
    [](const auto& param) { return std::string(param.param.name); });
