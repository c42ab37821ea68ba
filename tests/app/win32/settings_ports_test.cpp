// The settings traffic in the registry of the test prefix, the ports listed
// through the port map, and the saved port and rate restored into the lists.
#include "app/combo_box_rules.h"
#include "app/loader_dlg.h"
#include "app/resource_ids.h"
#include "app/win32/dialog_window.h"
#include "tests/app/win32/dialog_fixture.h"

namespace kw::test {
namespace {

struct RestoreCase {
    const char* name;
    std::vector<std::string> ports;      // present and free
    std::optional<std::string> port;     // saved "Port"
    std::optional<std::string> rate;     // saved "Baud Rate"
    const wchar_t* shownPort;            // selected after initialisation
    const wchar_t* shownRate;
};

const RestoreCase kRestoreCases[] = {
    {"first run", {"COM2", "COM5"}, std::nullopt, std::nullopt, L"COM2", L"57600"},
    {"saved port in another case", {"COM2", "COM5"}, "com5", "19200", L"COM5", L"19200"},
    {"saved port absent", {"COM2", "COM5"}, "COM7", "9600", L"COM2", L"9600"},
    {"saved rate not in the list", {"COM2"}, "COM2", "115200", L"COM2", L"2400"},
    {"saved rate empty", {"COM2"}, "COM2", "", L"COM2", L"57600"},
    {"no port present", {}, "COM1", "4800", L"", L"4800"},
};

class SettingsPortsTest : public DialogFixture {};

TEST_F(SettingsPortsTest, SavedPortAndRateAreRestoredAndWrittenBackAtExit) {
    for (const RestoreCase& c : kRestoreCases) {
        SCOPED_TRACE(c.name);
        DeleteSettings();
        SetPorts(c.ports);
        if (c.port) SaveSetting("Port", *c.port);
        if (c.rate) SaveSetting("Baud Rate", *c.rate);
        Run([&](HWND dialog) {
            std::vector<std::wstring> listed;
            for (const std::string& port : c.ports) listed.push_back(Widen(port));
            EXPECT_EQ(Entries(dialog, IDC_PORT), listed);
            EXPECT_EQ(SelectedEntry(dialog, IDC_PORT), c.shownPort);
            EXPECT_EQ(SelectedEntry(dialog, IDC_BAUD), c.shownRate);
        });
        // Leaving writes what is selected, and the (unchanged) folder.
        EXPECT_EQ(StoredSetting("Port"), std::wstring(c.shownPort));
        EXPECT_EQ(StoredSetting("Baud Rate"), std::wstring(c.shownRate));
        EXPECT_EQ(StoredSetting("Directory"), std::wstring());
        EXPECT_TRUE(m_boxes.empty()) << m_boxes.front().text;
    }
}

TEST_F(SettingsPortsTest, RateListHoldsTheSevenRatesInOrder) {
    Run([](HWND dialog) {
        EXPECT_EQ(Entries(dialog, IDC_BAUD),
                  (std::vector<std::wstring>{L"2400", L"4800", L"9600", L"14400", L"19200",
                                             L"38400", L"57600"}));
    });
}

TEST_F(SettingsPortsTest, SelectedPortIsOpenedAtTheSelectedRateAndReopenedOnAChoice) {
    SetPorts({"COM2", "COM5"});
    SaveSetting("Baud Rate", "9600");
    Run([this](HWND dialog) {
        EXPECT_TRUE(m_devices.Line("\\\\.\\COM2").open);
        EXPECT_EQ(m_devices.Line("\\\\.\\COM2").state.BaudRate, 9600u);
        // The user picks COM5 in the list: the combo box reports its change.
        ::SendDlgItemMessageW(dialog, IDC_PORT, CB_SETCURSEL, 1, 0);
        ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_PORT, CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDC_PORT)));
        EXPECT_FALSE(m_devices.Line("\\\\.\\COM2").open);
        EXPECT_TRUE(m_devices.Line("\\\\.\\COM5").open);
        EXPECT_EQ(m_devices.Line("\\\\.\\COM5").state.BaudRate, 9600u);
    });
    EXPECT_FALSE(m_devices.Line("\\\\.\\COM5").open) << "released when the dialog went";
    EXPECT_EQ(StoredSetting("Port"), L"COM5");
}

// The exchange into the lists, on the real controls: the first entry that
// begins with the text, in any letter case; no such entry leaves the selection.
TEST_F(SettingsPortsTest, ExchangeIntoTheListsSelectsByPrefix) {
    struct PrefixCase {
        const char* port;
        const char* rate;
        const wchar_t* shownPort;
        const wchar_t* shownRate;
    };
    const PrefixCase cases[] = {
        {"com", "1", L"COM2", L"14400"},
        {"COM5", "38", L"COM5", L"38400"},
        {"COM7", "x", L"COM5", L"38400"},  // no match: unchanged
    };
    SetPorts({"COM2", "COM5"});
    Run([&](HWND dialog) {
        // The dialog's lists as the logic reaches them.
        win32::Win32DialogWindow window;
        window.Attach(dialog);
        for (const PrefixCase& c : cases) {
            SelectByPrefix(window, IDC_PORT, c.port);
            SelectByPrefix(window, IDC_BAUD, c.rate);
            EXPECT_EQ(SelectedEntry(dialog, IDC_PORT), c.shownPort) << c.port;
            EXPECT_EQ(SelectedEntry(dialog, IDC_BAUD), c.shownRate) << c.rate;
        }
    });
}

TEST_F(SettingsPortsTest, FirstReadCreatesTheKeyPathOfTheApplicationName) {
    Run([](HWND) {
        HKEY key = nullptr;
        EXPECT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, (AppKey() + L"\\Defaults").c_str(), 0,
                                  KEY_READ, &key),
                  ERROR_SUCCESS);
        if (key) ::RegCloseKey(key);
        EXPECT_EQ(StoredSetting("Port"), std::nullopt) << "nothing written before the end";
    });
}

}  // namespace
}  // namespace kw::test
