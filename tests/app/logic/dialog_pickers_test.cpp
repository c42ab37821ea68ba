// The two "..." handlers: the filters they ask for, the companion
// configuration file of a binary and the folder both pickers share.

#include <gtest/gtest.h>

#include "tests/app/logic/dialog_fakes.h"
#include "tests/support/temp_dir.h"

using namespace kw;
using namespace kw::test;
using Strings = std::vector<std::string>;

// The binary browse runs first and the configuration browse second, so requests[0] and requests[1]
// hold them in that order. The binary filter names three extensions and defaults to the first of
// them; the configuration filter names only cfg.
TEST(DialogPickers, AskForTheirFilterAndDefaultExtension) {
    DialogRig rig;
    CLoaderDlg& dlg = rig.Start();
    dlg.OnBrowseBinary();
    dlg.OnBrowseConfig();
    ASSERT_EQ(rig.picker.requests.size(), 2u);
    const PickerRequest& binary = rig.picker.requests[0];
    EXPECT_EQ(binary.description, "Binary Files (*.bin) (*.rom) (*.itv)");
    EXPECT_EQ(binary.extensions, (Strings{"bin", "rom", "itv"}));
    EXPECT_EQ(binary.defaultExtension, "bin");
    const PickerRequest& config = rig.picker.requests[1];
    EXPECT_EQ(config.description, "Config Files (*.cfg)");
    EXPECT_EQ(config.extensions, Strings{"cfg"});
    EXPECT_EQ(config.defaultExtension, "cfg");
}

// One case of the binary-pick test: the files written into the temporary folder, the name the
// picker answers with, and the configuration name the dialog must show afterwards.
struct Companion {
    const char* name;
    Strings existing;  // files in the folder
    const char* picked;
    const char* config;  // expected, within the folder; "" for none
};

class DialogBinaryPick : public ::testing::TestWithParam<Companion> {};

TEST_P(DialogBinaryPick, FillsOrClearsTheCompanionConfiguration) {
    const Companion& c = GetParam();
    // Each case gets its own temporary folder, so the dialog's existence checks see only the files
    // this case writes.
    const TempDir folder;
    for (const std::string& name : c.existing) folder.Write(name, "x");
    DialogRig rig;
    CLoaderDlg& dlg = rig.Start();
    // Filled in by an earlier pick, so not the user's choice.
    folder.Write("earlier.bin", "x");
    folder.Write("earlier.cfg", "x");
    // The fake picker hands out its answers in order: the first browse gets earlier.bin and the
    // second gets the case's picked name.
    rig.picker.answers = {folder / "earlier.bin", folder / c.picked};
    dlg.OnBrowseBinary();
    // The first pick must have filled in earlier.cfg, so the second pick has an automatic guess to
    // replace or clear. Without one, clearing could not be told apart from leaving an empty box.
    // ASSERT stops the case here if that setup failed.
    ASSERT_EQ(rig.window.texts[IDC_CONFIG], folder / "earlier.cfg");

    dlg.OnBrowseBinary();
    EXPECT_EQ(rig.window.texts[IDC_BINARY], folder / c.picked);
    // An empty expected name means the box must be emptied, not left holding earlier.cfg. The
    // cases trace the rule: only the last extension is swapped, so old.rev.bin gets old.rev.cfg
    // and not old.cfg. GAME.BIN gets the GAME.cfg in the folder. A .Rom image gets nothing, even
    // with game.cfg beside it.
    EXPECT_EQ(rig.window.texts[IDC_CONFIG], *c.config ? folder / c.config : "");
    // The remembered folder becomes the picked binary's folder, compared as a string with the
    // temporary folder's path.
    EXPECT_EQ(dlg.Directory(), folder.Path().string());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialogBinaryPick,
    ::testing::Values(
        Companion{"CompanionExists", {"game.bin", "game.cfg"}, "game.bin", "game.cfg"},
        Companion{"NoCompanionClearsAFilledInName", {"game.itv"}, "game.itv", ""},
        Companion{"RomImageNeverHasOne", {"game.Rom", "game.cfg"}, "game.Rom", ""},
        Companion{"OnlyTheLastExtensionReplaced",
                  {"old.rev.bin", "old.rev.cfg", "old.cfg"},
                  "old.rev.bin",
                  "old.rev.cfg"},
        Companion{"ExtensionCaseKept", {"GAME.BIN", "GAME.cfg"}, "GAME.BIN", "GAME.cfg"},
        Companion{"NonAsciiName",
                  {"sp\xC3\xA4t.bin", "sp\xC3\xA4t.cfg"},
                  "sp\xC3\xA4t.bin",
                  "sp\xC3\xA4t.cfg"}),
    [](const auto& param) { return std::string(param.param.name); });

// A binary name typed into its box gets the companion as a picked one does,
// on leaving the box or on Enter (which reaches only Download), but a
// configuration already in its box stays.
struct Typed {
    const char* name;
    Strings existing;
    // A name relative to the folder. It is written straight into the binary box, as typing would
    // leave it.
    const char* typed;
    const char* configBefore;  // "" for an empty box
    const char* config;        // expected; within the folder unless `configBefore` stays
};

// Each case is paired with the way typing ends: OnBinaryEdited for leaving the box, or OnOK for
// Enter.
class DialogTypedBinary
    : public ::testing::TestWithParam<std::tuple<Typed, void (*)(CLoaderDlg&)>> {};

TEST_P(DialogTypedBinary, GetsTheCompanionOnlyWhenTheConfigurationBoxIsEmpty) {
    const auto& [c, finishTyping] = GetParam();
    const TempDir folder;
    for (const std::string& name : c.existing) folder.Write(name, "x");
    DialogRig rig;
    CLoaderDlg& dlg = rig.Start();
    // The boxes are set directly in the fake window and no handler runs until finishTyping.
    rig.window.texts[IDC_BINARY] = folder / c.typed;
    rig.window.texts[IDC_CONFIG] = c.configBefore;

    finishTyping(dlg);
    // A configuration already in the box wins and is compared as typed, without the folder prefix.
    // Otherwise the expected companion within the folder is used, otherwise an empty box. In
    // TypedConfigurationKept, own.cfg stays although game.cfg exists. In NoExtension, game gets
    // nothing although gamecfg exists.
    const std::string expected = *c.configBefore ? c.configBefore
                                 : *c.config     ? folder / c.config
                                                 : "";
    EXPECT_EQ(rig.window.texts[IDC_CONFIG], expected);
    // Finishing the typing never rewrites the binary name itself.
    EXPECT_EQ(rig.window.texts[IDC_BINARY], folder / c.typed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialogTypedBinary,
    ::testing::Combine(
        ::testing::Values(
            Typed{"CompanionExists", {"game.bin", "game.cfg"}, "game.bin", "", "game.cfg"},
            Typed{"TypedConfigurationKept", {"game.bin", "game.cfg"}, "game.bin", "own.cfg", ""},
            Typed{"NoCompanion", {"game.itv"}, "game.itv", "", ""},
            Typed{"RomImageNeverHasOne", {"game.rom", "game.cfg"}, "game.rom", "", ""},
            Typed{"NoExtension", {"game", "gamecfg"}, "game", "", ""}),
        ::testing::Values(+[](CLoaderDlg& dlg) { dlg.OnBinaryEdited(); },
                          +[](CLoaderDlg& dlg) { dlg.OnOK(); })),
    [](const auto& param) {
        // Combine varies its last generator fastest, so even indices use OnBinaryEdited and odd
        // ones OnOK. The suffix depends on that order of the two finishing functions.
        return std::string(std::get<0>(param.param).name) +
               (param.index % 2 == 0 ? "_LeavingTheBox" : "_Enter");
    });

// A companion the dialog filled in is its guess, not the user's choice: a new
// binary, however it comes, replaces it with its own companion or clears it.
// A configuration the user typed or picked stays.
struct NewBinary {
    const char* name;
    // Called after demo.bin has given demo.cfg. It stands for the user setting the configuration a
    // certain way; null leaves the automatic guess in place.
    void (*userConfig)(DialogRig&, const TempDir&);  // after the first binary; nullptr: none
    // Decides whether large.cfg is written, that is, whether the second binary has a companion.
    bool nextHasCompanion;
    const char* config;  // expected, within the folder; "" for none
};

struct BinaryWay {
    const char* name;
    // Delivers a binary path by one of five routes: typing then leaving the box, typing then
    // Enter, the picker, a drop, or a start argument.
    void (*give)(DialogRig&, const std::string& path);
};

class DialogNewBinary
    : public ::testing::TestWithParam<std::tuple<NewBinary, BinaryWay>> {};

TEST_P(DialogNewBinary, ReplacesOnlyAConfigurationFilledInAutomatically) {
    const auto& [c, way] = GetParam();
    const TempDir folder;
    // These four files exist in every case. own.cfg serves as the user's own choice, and large.cfg
    // is added only when the case asks for it.
    for (const char* name : {"demo.bin", "demo.cfg", "large.bin", "own.cfg"}) folder.Write(name, "x");
    if (c.nextHasCompanion) folder.Write("large.cfg", "x");
    DialogRig rig;
    rig.Start();
    way.give(rig, folder / "demo.bin");
    // Every route must first fill in demo.cfg automatically. The rule checked below assumes that
    // guess exists, so the test stops if it is missing.
    ASSERT_EQ(rig.window.texts[IDC_CONFIG], folder / "demo.cfg");
    if (c.userConfig) c.userConfig(rig, folder);

    way.give(rig, folder / "large.bin");
    EXPECT_EQ(rig.window.texts[IDC_BINARY], folder / "large.bin");
    // PickedCompanionIsTheUsersToo shows the rule. Picking demo.cfg, the very name the dialog had
    // guessed, still makes it stay after large.bin arrives, although large.cfg exists. So what
    // matters is who set the box, not the text in it.
    EXPECT_EQ(rig.window.texts[IDC_CONFIG], *c.config ? folder / c.config : "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialogNewBinary,
    ::testing::Combine(
        ::testing::Values(
            NewBinary{"FilledInIsReplaced", nullptr, true, "large.cfg"},
            NewBinary{"FilledInIsCleared", nullptr, false, ""},
            NewBinary{"TypedStays",
                      +[](DialogRig& rig, const TempDir& folder) {
                          // Writing the box directly stands for the user typing a configuration
                          // name.
                          rig.window.texts[IDC_CONFIG] = folder / "own.cfg";
                      },
                      true, "own.cfg"},
            NewBinary{"PickedStays",
                      +[](DialogRig& rig, const TempDir& folder) {
                          // The configuration picker answers with own.cfg, so the user's pick sets
                          // the box.
                          rig.picker.answers = {folder / "own.cfg"};
                          rig.dialog->OnBrowseConfig();
                      },
                      false, "own.cfg"},
            NewBinary{"PickedCompanionIsTheUsersToo",
                      +[](DialogRig& rig, const TempDir& folder) {
                          rig.picker.answers = {folder / "demo.cfg"};
                          rig.dialog->OnBrowseConfig();
                      },
                      true, "demo.cfg"},
            NewBinary{"DroppedStays",
                      +[](DialogRig& rig, const TempDir& folder) {
                          // Dropping a configuration file is the third way the user can choose
                          // one.
                          rig.dialog->OnDropFiles({folder / "own.cfg"});
                      },
                      true, "own.cfg"}),
        ::testing::Values(
            BinaryWay{"Typed",
                      +[](DialogRig& rig, const std::string& path) {
                          rig.window.texts[IDC_BINARY] = path;
                          // OnBinaryEdited is the handler for leaving the box.
                          rig.dialog->OnBinaryEdited();
                      }},
            BinaryWay{"TypedWithEnter",
                      +[](DialogRig& rig, const std::string& path) {
                          rig.window.texts[IDC_BINARY] = path;
                          rig.dialog->OnOK();
                      }},
            BinaryWay{"Picked",
                      +[](DialogRig& rig, const std::string& path) {
                          rig.picker.answers = {path};
                          rig.dialog->OnBrowseBinary();
                      }},
            BinaryWay{"Dropped",
                      +[](DialogRig& rig, const std::string& path) {
                          rig.dialog->OnDropFiles({path});
                      }},
            BinaryWay{"Argument",
                      +[](DialogRig& rig, const std::string& path) {
                          rig.dialog->OpenStartFiles(path, "");
                      }})),
    [](const auto& param) {
        // Generated names join the two parts, for example TypedStays_Dropped.
        return std::string(std::get<0>(param.param).name) + "_" + std::get<1>(param.param).name;
    });

TEST(DialogPickers, ShareTheRememberedFolder) {
    DialogRig rig;
    CLoaderDlg& dlg = rig.Start();
    // There is one answer per browse, in order. The three folders differ, so each request's
    // initial folder shows which earlier pick set it.
    rig.picker.answers = {"/roms/a/game.bin", "/maps/b/game.cfg", "/roms/c/next.bin"};
    dlg.OnBrowseBinary();
    rig.window.texts[IDC_BINARY] = "typed.bin";
    // The typed binary name has no folder and no handler ran for it. So this configuration request
    // still starts in /roms/a, the folder of the first pick.
    dlg.OnBrowseConfig();
    // A configuration pick keeps the binary name, typed or not.
    EXPECT_EQ(rig.window.texts[IDC_BINARY], "typed.bin");
    EXPECT_EQ(rig.window.texts[IDC_CONFIG], "/maps/b/game.cfg");
    dlg.OnBrowseBinary();

    ASSERT_EQ(rig.picker.requests.size(), 3u);
    // Nothing has been picked before the first request, so it carries no initial folder.
    EXPECT_EQ(rig.picker.requests[0].initialFolder, "");
    EXPECT_EQ(rig.picker.requests[1].initialFolder, "/roms/a");
    EXPECT_EQ(rig.picker.requests[2].initialFolder, "/maps/b");
    // The last pick moves the remembered folder again, to the folder of next.bin.
    EXPECT_EQ(dlg.Directory(), "/roms/c");
}

TEST(DialogPickers, ARootFolderIsRememberedAsTheRootOrTheDrive) {
    const std::pair<const char*, const char*> cases[] = {
        {"/game.bin", "/"},
        {"D:\\game.bin", "D:"},
        {"C:\\ROMS\\game.bin", "C:\\ROMS"},
    };
    // A POSIX root stays "/". A bare drive root is kept as the drive letter and colon, without its
    // backslash. A deeper Windows folder loses only its final separator and file name. The next
    // configuration request starts in that same folder.
    for (const auto& [picked, folder] : cases) {
        DialogRig rig;
        CLoaderDlg& dlg = rig.Start();
        rig.picker.answers = {picked};
        dlg.OnBrowseBinary();
        EXPECT_EQ(dlg.Directory(), folder) << picked;
        dlg.OnBrowseConfig();
        EXPECT_EQ(rig.picker.requests.back().initialFolder, folder) << picked;
    }
}

TEST(DialogPickers, ACancelledPickChangesNothing) {
    // Two ports are listed so that a selection other than the first can be made and checked after
    // the cancels.
    DialogRig rig({"COM1", "COM2"});
    CLoaderDlg& dlg = rig.Start();
    // The first binary browse picks a file. The second binary browse and the configuration browse
    // are both cancelled.
    rig.picker.answers = {"/roms/game.bin", std::nullopt, std::nullopt};
    dlg.OnBrowseBinary();
    rig.window.texts[IDC_CONFIG] = "typed.cfg";
    rig.window.Select(IDC_PORT, 1);
    dlg.OnBrowseBinary();
    dlg.OnBrowseConfig();
    EXPECT_EQ(rig.window.texts[IDC_BINARY], "/roms/game.bin");
    EXPECT_EQ(rig.window.texts[IDC_CONFIG], "typed.cfg");
    EXPECT_EQ(rig.window.Selected(IDC_PORT), "COM2");
    // The baud box was never touched, so it must still show the rig's starting rate.
    EXPECT_EQ(rig.window.Selected(IDC_BAUD), "57600");
    EXPECT_EQ(dlg.Directory(), "/roms");
}

TEST(DialogPickers, TheFolderOutlivesTheDialog) {
    MemoryStore kept;
    {
        DialogRig rig;
        rig.Start();
        rig.picker.answers = {"/roms/game.bin"};
        rig.dialog->OnBrowseBinary();
        // The store is copied after the dialog is destroyed, so anything it writes while going
        // away is carried over too.
        rig.dialog.reset();
        kept.values = rig.store.values;
    }
    DialogRig next;
    // A fresh rig starts from the copied values, as a new run of the program would.
    next.store.values = kept.values;
    CLoaderDlg& dlg = next.Start();
    EXPECT_EQ(dlg.Directory(), "/roms");
    dlg.OnBrowseConfig();
    EXPECT_EQ(next.picker.requests.front().initialFolder, "/roms");
}
