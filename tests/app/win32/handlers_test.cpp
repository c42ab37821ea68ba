// The dialog's buttons and keys reaching the dialog logic: the two pickers
// through the picker's hook (what the system's picker is asked, and what a
// pick does to the boxes and the remembered folder), the refusals of
// "Download" through the message box's sink, files dropped on the dialog, F1
// and the system menu's "Help", and the registry store.
#include <windows.h>
// windows.h first
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <vector>

#include "app/port_info.h"
#include "app/resource_ids.h"
#include "tests/app/win32/dialog_fixture.h"

namespace kw::test {
namespace {

// What the system's picker was asked.
struct PickerCall {
    // Owner window the picker was given; the tests expect the dialog itself.
    HWND owner;
    std::wstring filter;  // with its NULs, the closing pair included
    std::wstring defaultExtension;
    // Empty when the picker was given no starting folder, which the tests keep apart from an empty
    // string.
    std::optional<std::wstring> initialFolder;
    DWORD flags;
    // nMaxFile: room of the path buffer, in characters.
    DWORD pathRoom;
    // nMaxFileTitle: room of the file-name buffer, in characters.
    DWORD nameRoom;
};

// Copies the strings into owned values so they can be checked after the hook has returned; a null
// default extension becomes an empty string, and a null starting folder stays nullopt.
PickerCall Record(const OPENFILENAMEW& record) {
    PickerCall call{record.hwndOwner, {}, record.lpstrDefExt ? record.lpstrDefExt : L"",
                    std::nullopt, record.Flags, record.nMaxFile, record.nMaxFileTitle};
    // The filter is a run of NUL-ended strings closed by an empty one, so copying stops only at
    // two NULs in a row and single NULs between strings are kept. For B, NUL, *.b, NUL, NUL the
    // loop copies B, NUL, *, . and b, then stops; the next line adds the closing pair back, and a
    // null filter records only that pair.
    for (const wchar_t* p = record.lpstrFilter; p && (p[0] || p[1]); ++p) call.filter += *p;
    call.filter += std::wstring(2, L'\0');
    if (record.lpstrInitialDir) call.initialFolder = record.lpstrInitialDir;
    return call;
}

// Confirms `path` as the system's picker does: the path in the buffer, and
// where its file name and extension start.
bool Confirm(OPENFILENAMEW& record, const std::string& path) {
    // Writes the path into the caller's buffer, cut to nMaxFile characters with its NUL, then sets
    // the offsets a picker reports; for C:\d\a.b.bin the name starts at 5 and the extension at 9.
    const std::wstring wide = Widen(path);
    wcsncpy_s(record.lpstrFile, record.nMaxFile, wide.c_str(), _TRUNCATE);
    // With no slash at all, find_last_of gives npos, and npos + 1 wraps to 0, so the name starts
    // at the beginning.
    const auto name = wide.find_last_of(L"\\/") + 1;
    const auto dot = wide.rfind(L'.');
    record.nFileOffset = static_cast<WORD>(name);
    // A dot that lies only in the folder part, as in C:\x.y\file, or no dot at all gives 0,
    // meaning no extension.
    record.nFileExtension = static_cast<WORD>(dot == std::wstring::npos || dot < name ? 0 : dot + 1);
    // True stands for a confirmed pick; the hooks return it as the picker's result.
    return true;
}

class HandlersTest : public DialogFixture {};

TEST_F(HandlersTest, PickersAskForTheirFilterExtensionFolderAndFlags) {
    struct PickerCase {
        int button;
        std::wstring filter;
        const wchar_t* extension;
    };
    // The filters hold NULs inside, so each string is built with its length to keep them and the
    // closing pair; 28 is the label's 20 characters, a NUL, the pattern's 5 and the two closing
    // NULs.
    const PickerCase cases[] = {
        {IDC_BROWSE_BINARY,
         std::wstring(L"Binary Files (*.bin) (*.rom) (*.itv)\0*.bin;*.rom;*.itv\0\0", 56), L"bin"},
        {IDC_BROWSE_CONFIG, std::wstring(L"Config Files (*.cfg)\0*.cfg\0\0", 28), L"cfg"},
    };
    std::vector<PickerCall> calls;
    // Records the call and returns FALSE, as a cancelled picker does, so the clicks leave the
    // boxes as they were.
    m_pick = [&](OPENFILENAMEW& record) {
        calls.push_back(Record(record));
        return FALSE;
    };
    // A remembered folder, which each picker is then expected to start in.
    SaveSetting("Directory", Utf8(m_folder));
    Run([&](HWND dialog) {
        for (const PickerCase& c : cases) {
            // Cleared per button so each click is checked for exactly one picker call of its own.
            calls.clear();
            Click(dialog, c.button);
            // ASSERT leaves the lambda, so calls.front() below is never read from an empty vector.
            ASSERT_EQ(calls.size(), 1u) << "button " << c.button;
            const PickerCall& call = calls.front();
            EXPECT_EQ(call.owner, dialog);
            EXPECT_EQ(call.filter, c.filter);
            EXPECT_EQ(call.defaultExtension, c.extension);
            EXPECT_EQ(call.initialFolder, m_folder.wstring());
            EXPECT_EQ(call.flags, static_cast<DWORD>(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT |
                                                     OFN_EXPLORER | OFN_ENABLESIZING));
            // 260 is MAX_PATH.
            EXPECT_EQ(call.pathRoom, 260u);
            EXPECT_EQ(call.nameRoom, 64u);
        }
    });
}

TEST_F(HandlersTest, NoRememberedFolderLetsThePickerChooseItsOwn) {
    // Starts non-empty so a hook that never ran also fails the check below instead of passing as
    // no folder.
    std::optional<std::wstring> folder = L"unset";
    m_pick = [&](OPENFILENAMEW& record) {
        folder = Record(record).initialFolder;
        return FALSE;
    };
    Run([](HWND dialog) { Click(dialog, IDC_BROWSE_BINARY); });
    EXPECT_EQ(folder, std::nullopt);
}

// One binary pick: the file picked, files made beside it first, and what the config box should
// show after it.
struct PickCase {
    const char* name;
    std::u8string binary;
    std::vector<std::u8string> otherFiles;
    const char8_t* shownConfig;  // nullptr: the box is emptied
};

TEST_F(HandlersTest, BinaryPickFillsTheBoxesAndRemembersItsFolderInAnyScript) {
    const PickCase cases[] = {
        {"companion exists", u8"Spiel-ゲーム.bin", {u8"Spiel-ゲーム.cfg"}, u8"Spiel-ゲーム.cfg"},
        {"only the last extension", u8"old.rev.itv", {u8"old.rev.cfg", u8"old.cfg"}, u8"old.rev.cfg"},
        {"no companion", u8"παιχνίδι.bin", {}, nullptr},
        {"an image takes none", u8"image.Rom", {u8"image.cfg"}, nullptr},
    };
    // Each case picks a binary whose stem has a .cfg (only the last extension replaced, so
    // old.rev.itv finds old.rev.cfg before old.cfg), has none, or, like image.Rom, is expected to
    // leave the config box empty even with image.cfg beside it.
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string binary = MakeFile(c.binary, "x");
        for (const auto& other : c.otherFiles) MakeFile(other, "");
        // earlier.bin with its earlier.cfg gives the first pick a companion, so the config box is
        // filled before the case's own pick.
        const std::string earlier = MakeFile(u8"earlier.bin", "x");
        MakeFile(u8"earlier.cfg", "");
        // Taken from the front: the first click confirms earlier.bin, the second the case's
        // binary.
        std::vector<std::string> picks{earlier, binary};
        m_pick = [&](OPENFILENAMEW& record) {
            const std::string next = picks.front();
            picks.erase(picks.begin());
            return Confirm(record, next);
        };
        Run([&](HWND dialog) {
            // Filled in by the first pick, so not the user's: the next one replaces it.
            Click(dialog, IDC_BROWSE_BINARY);
            // ASSERT here, since the later expectations only mean something once the first pick
            // has filled the config box.
            ASSERT_EQ(ControlText(dialog, IDC_CONFIG), (m_folder / u8"earlier.cfg").wstring());
            Click(dialog, IDC_BROWSE_BINARY);
            EXPECT_EQ(ControlText(dialog, IDC_BINARY), Widen(binary));
            EXPECT_EQ(ControlText(dialog, IDC_CONFIG),
                      c.shownConfig ? (m_folder / c.shownConfig).wstring() : L"");
        });
        // Checked after Run, once the dialog has ended: the picked binary's folder is what is
        // stored.
        EXPECT_EQ(StoredSetting("Directory"), m_folder.wstring());
    }
}

TEST_F(HandlersTest, ConfigPickKeepsTheTypedBinaryAndACancelChangesNothing) {
    const std::string config = MakeFile(u8"Größe.cfg", "");
    bool confirm = false;
    // While confirm is false the hook returns false without touching the record, which is a
    // cancel.
    m_pick = [&](OPENFILENAMEW& record) { return confirm && Confirm(record, config); };
    Run([&](HWND dialog) {
        ::SetDlgItemTextW(dialog, IDC_BINARY, L"typed.bin");
        Click(dialog, IDC_BROWSE_CONFIG);  // cancelled
        EXPECT_EQ(ControlText(dialog, IDC_CONFIG), L"");
        // A cancelled pick leaves the remembered folder empty.
        EXPECT_EQ(m_box->Logic().Directory(), "");
        confirm = true;
        Click(dialog, IDC_BROWSE_CONFIG);
        // Picking a config leaves a typed binary name as typed.
        EXPECT_EQ(ControlText(dialog, IDC_BINARY), L"typed.bin");
        EXPECT_EQ(ControlText(dialog, IDC_CONFIG), Widen(config));
    });
    EXPECT_EQ(StoredSetting("Directory"), m_folder.wstring());
}

TEST_F(HandlersTest, DownloadRefusalsShowTheirTextInAnExclamationBoxOwnedByTheDialog) {
    struct RefusalCase {
        std::vector<std::string> ports;
        const wchar_t* binary;
        std::string text;
    };
    // Each case: the ports the map lists, the binary name typed, and the exact refusal; game.txt
    // and an empty name both get the binary refusal.
    const RefusalCase cases[] = {
        // No port at all: what to do, not that a port went away.
        {{}, L"game.bin", "You must select a comm port to use!\n\n" + NoPortAdvice()},
        {{"COM3"}, L"game.txt",
         "You must specify a binary to download!\n\nThe file name must end in .bin, .itv or .rom."},
        {{"COM3"}, L"",
         "You must specify a binary to download!\n\nThe file name must end in .bin, .itv or .rom."},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.text);
        SetPorts(c.ports);
        // Boxes collect across runs, so each case starts from none and expects exactly one.
        m_boxes.clear();
        HWND shownIn = nullptr;
        Run([&](HWND dialog) {
            // Kept so the box's owner can be compared after Run has returned.
            shownIn = dialog;
            ::SetDlgItemTextW(dialog, IDC_BINARY, c.binary);
            ::SendMessageW(dialog, WM_COMMAND, IDOK, 0);
            EXPECT_TRUE(::IsWindow(dialog)) << "the dialog stays";
        });
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].text, c.text);
        EXPECT_EQ(m_boxes[0].caption, kTestAppName);
        EXPECT_EQ(m_boxes[0].owner, shownIn);
        // One OK button with the exclamation icon, and no other style bits.
        EXPECT_EQ(m_boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
    }
}

// What the shell hands a window that files are dropped on: a DROPFILES
// record with the wide paths after it, each ended by a NUL, and one NUL more.
HDROP DroppedFiles(const std::vector<std::wstring>& paths) {
    // For a and b the list is a, NUL, b, NUL, NUL: five characters, so bytes is sizeof(DROPFILES)
    // plus 10.
    std::wstring list;
    for (const std::wstring& path : paths) list += path + L'\0';
    list += L'\0';
    const std::size_t bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
    // GHND gives movable, zero-filled memory, so the drop point and fNC stay zero.
    const HGLOBAL memory = ::GlobalAlloc(GHND, bytes);
    auto* record = static_cast<DROPFILES*>(::GlobalLock(memory));
    // pFiles is the offset of the list from the start of the record; the list sits right after it.
    record->pFiles = sizeof(DROPFILES);
    // fWide marks the list as wide characters.
    record->fWide = TRUE;
    std::memcpy(record + 1, list.data(), list.size() * sizeof(wchar_t));
    ::GlobalUnlock(memory);
    // The HDROP is the global memory handle itself.
    return static_cast<HDROP>(memory);
}

TEST_F(HandlersTest, DroppedFilesGoToTheirBoxesInAnyScript) {
    const std::string binary = MakeFile(u8"Spiel-ゲーム.bin", "x");
    const std::string companion = MakeFile(u8"Spiel-ゲーム.cfg", "x");
    const std::string other = MakeFile(u8"andere.CFG", "x");
    // Sends a one-file drop; SendMessage returns after the dialog has handled it, so the boxes can
    // be read next.
    auto drop = [](HWND dialog, const std::string& path) {
        ::SendMessageW(dialog, WM_DROPFILES, reinterpret_cast<WPARAM>(DroppedFiles({Widen(path)})),
                       0);
    };
    Run([&](HWND dialog) {
        drop(dialog, binary);
        EXPECT_EQ(ControlText(dialog, IDC_BINARY), Widen(binary));
        EXPECT_EQ(ControlText(dialog, IDC_CONFIG), Widen(companion));
        // A .CFG in capitals still goes to the config box and leaves the binary box alone.
        drop(dialog, other);
        EXPECT_EQ(ControlText(dialog, IDC_BINARY), Widen(binary));
        EXPECT_EQ(ControlText(dialog, IDC_CONFIG), Widen(other));
    });
}

TEST_F(HandlersTest, F1AndTheSystemMenuOpenTheUserGuideBesideTheProgram) {
    // No user-guide.html exists yet in the test folder.
    Run([](HWND dialog) { ::SendMessageW(dialog, WM_HELP, 0, 0); });
    EXPECT_TRUE(m_opened.empty()) << "no guide, nothing opened";
    ASSERT_EQ(m_boxes.size(), 1u);
    // rfind from position 0 can only match at the start, so this checks the text begins with the
    // message.
    EXPECT_EQ(m_boxes[0].text.rfind("The user guide was not found.", 0), 0u) << m_boxes[0].text;
    // With the guide present, F1 and the system menu's Help each open it once.
    MakeFile(u8"user-guide.html", "<html></html>");
    Run([](HWND dialog) {
        ::SendMessageW(dialog, WM_HELP, 0, 0);
        // The system menu holds "Help" beside its own entries.
        const HMENU menu = ::GetSystemMenu(dialog, FALSE);
        wchar_t label[32] = {};
        ::GetMenuStringW(menu, LoaderDialogBox::kHelpMenuCommand, label, 32, MF_BYCOMMAND);
        EXPECT_EQ(std::wstring(label), L"&Help\tF1");
        ::SendMessageW(dialog, WM_SYSCOMMAND, LoaderDialogBox::kHelpMenuCommand, 0);
    });
    const std::wstring guide = (m_folder / "user-guide.html").wstring();
    EXPECT_EQ(m_opened, (std::vector<std::wstring>{guide, guide}));
    // Boxes are not cleared between the runs, so one still means the second run showed none.
    EXPECT_EQ(m_boxes.size(), 1u);
}

TEST_F(HandlersTest, EscAndTheCloseBoxEndTheDialogLikeExit) {
    // Both ways of leaving start from deleted settings, so the stored rate can only come from the
    // write at the end.
    for (const UINT message : {UINT{WM_CLOSE}, UINT{WM_COMMAND}}) {
        DeleteSettings();
        const INT_PTR result = Run([&](HWND dialog) {
            if (message == WM_CLOSE)
                ::SendMessageW(dialog, WM_CLOSE, 0, 0);
            else  // what the dialog manager makes of Esc
                ::SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        // Ended as Exit ends it, with IDCANCEL as the result.
        EXPECT_EQ(result, IDCANCEL);
        // 57600 is the rate a first run shows, written back when the dialog ends.
        EXPECT_EQ(StoredSetting("Baud Rate"), L"57600");
    }
}

// Every control that takes input or shows progress has an accessible name
// through the system's property service; a button whose caption says it
// keeps the caption as its name. The names go with the window.
TEST_F(HandlersTest, ControlsAreNamedForAssistiveTechnologyCaptionsUnchanged) {
    // Filled inside the run with each control's window and expected name, in the order the names
    // are set.
    std::vector<std::pair<HWND, std::wstring>> expected;
    Run([&](HWND dialog) {
        for (const auto& [id, name] : {std::pair<int, const wchar_t*>{IDC_BINARY, L"Binary file name"},
                                       {IDC_BROWSE_BINARY, L"Browse for binary file"},
                                       {IDC_CONFIG, L"Config file name"},
                                       {IDC_BROWSE_CONFIG, L"Browse for config file"},
                                       {IDC_PORT, L"Port"},
                                       {IDC_BAUD, L"Baud rate"},
                                       {IDC_PROGRESS, L"Download progress"},
                                       {IDC_ANIMATE, L"Busy"}})
            expected.emplace_back(::GetDlgItem(dialog, id), name);
        // Compared in order, so the controls must be named in this sequence.
        EXPECT_EQ(m_named, expected);
        EXPECT_EQ(ControlText(dialog, IDC_BROWSE_BINARY), L"...");
        EXPECT_EQ(ControlText(dialog, IDC_BROWSE_CONFIG), L"...");
        // Cleared so that after the dialog ends m_named holds only what was set as the window
        // went.
        m_named.clear();
    });
    ASSERT_EQ(m_named.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(m_named[i].first, expected[i].first);
        // Each control's name is set to empty for the same windows, in the same order.
        EXPECT_EQ(m_named[i].second, L"") << "still named: " << Narrow(expected[i].second);
    }
}

// While a download runs only a cancel gets through: Esc anywhere, and Space
// or Enter on the focused "Cancel" as well as a click on it.
TEST_F(HandlersTest, DuringADownloadOnlyTheCancelKeysGetThrough) {
    Run([&](HWND dialog) {
        const HWND cancel = ::GetDlgItem(dialog, IDCANCEL);
        const HWND ok = ::GetDlgItem(dialog, IDOK);
        const HWND binary = ::GetDlgItem(dialog, IDC_BINARY);
        struct KeyCase {
            HWND target;
            UINT message;
            WPARAM key;
            bool held;
        };
        // Space down, up and as a character on Cancel, Enter on Cancel and Esc in the binary box
        // get through; a letter on Cancel, Space or Enter on Download, Enter in the binary box and
        // Space on the dialog are held back.
        const KeyCase cases[] = {
            {cancel, WM_KEYDOWN, VK_SPACE, false}, {cancel, WM_KEYUP, VK_SPACE, false},
            {cancel, WM_CHAR, L' ', false},        {cancel, WM_KEYDOWN, VK_RETURN, false},
            {binary, WM_KEYDOWN, VK_ESCAPE, false}, {cancel, WM_KEYDOWN, 'A', true},
            {ok, WM_KEYDOWN, VK_SPACE, true},      {ok, WM_KEYDOWN, VK_RETURN, true},
            {binary, WM_KEYDOWN, VK_RETURN, true}, {dialog, WM_KEYDOWN, VK_SPACE, true},
        };
        for (const KeyCase& c : cases) {
            // A message with zero lParam, time and point.
            const MSG message{c.target, c.message, c.key, 0, 0, {}};
            EXPECT_EQ(win32::HeldBack(dialog, message), c.held)
                << ::GetDlgCtrlID(c.target) << " message " << c.message << " key " << c.key;
        }
    });
}

// Values hold backslashes, characters outside ASCII and an empty string, each of which must read
// back byte for byte.
TEST(RegistrySettingsStoreTest, SectionValuesRoundTripAsUtf8) {
    DeleteSettings();
    win32::RegistrySettingsStore store(kTestAppName);
    // A std::map keeps names sorted, so the comparison with ReadSection does not depend on write
    // order.
    const std::map<std::string, std::string> values = {
        {"COM1", "\\\\.\\COM12"}, {"COM2", "Größe ゲーム"}, {"Empty", ""}};
    for (const auto& [name, value] : values) store.WriteString("Ports", name, value);
    EXPECT_EQ(store.ReadSection("Ports"), values);
    EXPECT_EQ(store.ReadString("Ports", "COM2"), "Größe ゲーム");
    // A name never written reads as an empty string.
    EXPECT_EQ(store.ReadString("Ports", "COM9"), "");
    // Deleted again so the test leaves no key behind.
    DeleteSettings();
}

}  // namespace
}  // namespace kw::test
