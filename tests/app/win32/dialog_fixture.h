#pragma once

// Runs the Win32 dialog for real, in this process, with stand-ins for what
// must not block a test (message boxes, pickers, the browser) or reach
// hardware (serial ports), and settings in the registry of Wine's test prefix
// under an application name of the test's own.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/win32/loader_dialog_box.h"
#include "app/win32/registry_settings_store.h"
#include "platform/wide_text.h"
#include "tests/support/fake_comm_port.h"
#include "tests/support/temp_dir.h"

namespace kw::test {

using win32::LoaderDialogBox;
using win32::Narrow;
using win32::Widen;

inline constexpr const char* kTestAppName = "KwDialogTest";

// Serial devices that exist only in this process; each has its own line.
class FakeDevices : public CommPortOpener {
  public:
    explicit FakeDevices(std::set<std::string> present = {}) : m_present(std::move(present)) {}
    std::unique_ptr<CommPort> Open(const std::string& device, OpenFailure& failure) override {
        if (!m_present.count(device)) {
            failure = OpenFailure{ENOENT, 0, device, {}};
            return nullptr;
        }
        auto& line = m_lines[device];
        if (!line) line = std::make_unique<FakeLine>();
        return FakeOpener(*line).Open(device, failure);
    }
    FakeLine& Line(const std::string& device) {
        auto& line = m_lines[device];
        if (!line) line = std::make_unique<FakeLine>();
        return *line;
    }

  private:
    std::set<std::string> m_present;
    std::map<std::string, std::unique_ptr<FakeLine>> m_lines;
};

struct ShownBox {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};

// Serves the messages of this thread until `done` holds or `limit` passes;
// false on time-out.
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    return true;
}

// The registry key of the test's application name, below HKEY_CURRENT_USER.
inline std::wstring AppKey() { return L"Software\\Kestrelwing\\" + Widen(kTestAppName); }

inline void DeleteSettings() { ::RegDeleteTreeW(HKEY_CURRENT_USER, AppKey().c_str()); }

inline void SaveSetting(const std::string& name, const std::string& value) {
    win32::RegistrySettingsStore(kTestAppName).WriteString("Defaults", name, value);
}

// A value as the registry holds it: nullopt when it is missing or no string.
inline std::optional<std::wstring> StoredSetting(const std::string& name) {
    wchar_t data[1024];
    DWORD bytes = sizeof data;
    if (::RegGetValueW(HKEY_CURRENT_USER, (AppKey() + L"\\Defaults").c_str(), Widen(name).c_str(),
                       RRF_RT_REG_SZ, nullptr, data, &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(data);
}

inline std::wstring ControlText(HWND dialog, int id) {
    wchar_t text[1024] = {};
    ::GetDlgItemTextW(dialog, id, text, 1024);
    return text;
}

inline std::wstring SelectedEntry(HWND dialog, int id) {
    const auto index = ::SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR) return L"";
    wchar_t text[256] = {};
    ::SendDlgItemMessageW(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(index),
                          reinterpret_cast<LPARAM>(text));
    return text;
}

inline std::vector<std::wstring> Entries(HWND dialog, int id) {
    std::vector<std::wstring> entries;
    const auto count = ::SendDlgItemMessageW(dialog, id, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        ::SendDlgItemMessageW(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(i),
                              reinterpret_cast<LPARAM>(text));
        entries.push_back(text);
    }
    return entries;
}

// A click on a button, as the button itself reports it.
inline void Click(HWND dialog, int id) {
    ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

// One dialog with its stand-ins. Run() shows it modally and calls `script`
// from inside its modal loop once the window is up; when the script returns
// the dialog is left with "Exit" unless the script ended it.
class DialogFixture : public ::testing::Test {
  protected:
    // KESTRELWING_PORTS maps the names to the fake devices; COMn stands for
    // the device \\.\COMn.
    void SetPorts(const std::vector<std::string>& names) {
        std::string variable;
        std::set<std::string> present;
        for (const std::string& name : names) {
            variable += name + "=\\\\.\\" + name + ";";
            present.insert("\\\\.\\" + name);
        }
        ::_putenv_s("KESTRELWING_PORTS", variable.c_str());
        m_devices = FakeDevices(present);
    }

    void SetUp() override {
        DeleteSettings();
        SetPorts({});
    }
    void TearDown() override { DeleteSettings(); }

    // A file in the test's folder; its full path in UTF-8.
    std::string MakeFile(const std::u8string& name, const std::string& bytes) {
        const std::filesystem::path path = m_folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return Utf8(path);
    }
    static std::string Utf8(const std::filesystem::path& path) {
        const std::u8string text = path.u8string();
        return {text.begin(), text.end()};
    }

    INT_PTR Run(const std::function<void(HWND)>& script) {
        m_box = std::make_unique<LoaderDialogBox>(m_settings, *m_opener, m_messages, m_picker,
                                                  m_help);
        s_running = this;
        m_script = script;
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 1, &DialogFixture::OnTimer);
        m_scriptRan = false;
        const INT_PTR result = m_box->DoModal();
        const DWORD error = ::GetLastError();
        ::KillTimer(nullptr, timer);
        s_running = nullptr;
        m_box.reset();  // writes "Directory", restores the port
        EXPECT_NE(result, -1) << "the dialog was not created, error " << error;
        EXPECT_TRUE(m_scriptRan) << "the dialog never showed";
        return result;
    }

    // Named in two scripts, so that no ANSI code page can name what is in it.
    const TempDir m_temp{"kw-dialog-größe-ゲーム-"};
    const std::filesystem::path& m_folder = m_temp.Path();
    win32::RegistrySettingsStore m_settings{kTestAppName};
    FakeDevices m_devices;
    CommPortOpener* m_opener = &m_devices;
    std::vector<ShownBox> m_boxes;
    win32::MessageBoxSink m_messages{
        kTestAppName, [this](HWND owner, const std::wstring& text, const std::wstring& caption,
                             UINT type) {
            m_boxes.push_back({owner, Narrow(text), Narrow(caption), type});
            return IDOK;
        }};
    std::function<BOOL(OPENFILENAMEW&)> m_pick = [](OPENFILENAMEW&) { return FALSE; };
    win32::OpenFilePicker m_picker{[this](OPENFILENAMEW& record) { return m_pick(record); }};
    std::vector<std::wstring> m_opened;
    win32::ShellHelpViewer m_help{m_folder.wstring(), [this](HWND, const std::wstring& path) {
                                      m_opened.push_back(path);
                                      return true;
                                  }};
    std::unique_ptr<LoaderDialogBox> m_box;

  private:
    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR timer, DWORD) {
        DialogFixture* self = s_running;
        if (!self || !self->m_box->Window() || !::IsWindowVisible(self->m_box->Window())) return;
        ::KillTimer(nullptr, timer);
        const HWND dialog = self->m_box->Window();
        self->m_scriptRan = true;
        self->m_script(dialog);
        if (::IsWindow(dialog)) ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    }

    static inline DialogFixture* s_running = nullptr;
    std::function<void(HWND)> m_script;
    bool m_scriptRan = false;
};

}  // namespace kw::test
