// The name rules the dialogs' pickers and drops and the page share.

#include "image/input_names.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

TEST(InputNames, CompanionReplacesTheLastExtensionOfTheFileName) {
    struct Case {
        const char* binary;
        const char* companion;  // "" for none
    };
    const Case cases[] = {
        {"/roms/game.bin", "/roms/game.cfg"},
        {"C:\\ROMS\\old.rev.bin", "C:\\ROMS\\old.rev.cfg"},
        {"game.ITV", "game.cfg"},
        {"old.rev.bin", "old.rev.cfg"},
        {"odd.binx", "odd.cfg"},
        // A .rom image carries its own layout, in any case.
        {"/roms/game.rom", ""},
        {"GAME.Rom", ""},
        // No extension: a dot in a folder's name is not one.
        {"/roms.d/noext", ""},
        {"C:\\roms.d\\noext", ""},
        {"trailing.", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CompanionConfigName(c.binary), c.companion) << c.binary;
}

TEST(InputNames, AConfigurationEndsInCfgInAnyCase) {
    struct Case {
        const char* path;
        bool config;
    };
    const Case cases[] = {
        {"game.cfg", true},  {"m.Cfg", true},   {"/a/B.CFG", true},      {".cfg", true},
        {"cfg", false},      {"game.bin", false}, {"game.cfg.bin", false}, {"game.cfgx", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsConfigFileName(c.path), c.config) << c.path;
}

}  // namespace
}  // namespace kw
