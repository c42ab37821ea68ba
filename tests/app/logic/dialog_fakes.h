#pragma once

// The dialog logic's front end replaced by recorders: controls held in
// memory, settings in a map, ports on FakeLines, a UI thread that is the
// test's own.

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/loader_dlg.h"
#include "tests/serial/fake_comm_port.h"

namespace kw::test {

// Edit boxes and drop-down lists by control number.
class FakeWindow : public DialogWindow {
  public:
    struct List {
        std::vector<std::string> entries;
        int selection = -1;
    };

    std::string ControlText(int id) override { return texts[id]; }
    void SetControlText(int id, const std::string& text) override { texts[id] = text; }
    void SetToolTip(int id, const std::string& text) override { toolTips[id] = text; }
    void AddEntry(int id, const std::string& entry) override { lists[id].entries.push_back(entry); }
    void ClearEntries(int id) override { lists[id] = List{}; }
    int EntryCount(int id) override { return static_cast<int>(lists[id].entries.size()); }
    std::string EntryText(int id, int index) override {
        return lists[id].entries.at(static_cast<std::size_t>(index));
    }
    int Selection(int id) override { return lists[id].selection; }
    void Select(int id, int index) override {
        lists[id].selection = index >= 0 && index < EntryCount(id) ? index : -1;
    }
    void FocusControl(int id) override { focus = id; }
    void SetIcon(int resourceId) override { icon = resourceId; }
    void EndDialog(int result) override { ended = result; }

    // The selected entry's text, empty when none.
    std::string Selected(int id) {
        const int index = Selection(id);
        return index >= 0 ? EntryText(id, index) : std::string();
    }

    std::map<int, std::string> texts;
    std::map<int, std::string> toolTips;
    std::map<int, List> lists;
    int focus = 0;
    int icon = 0;
    std::optional<int> ended;
};

// Messages, progress, animation, help and download notices in one ordered
// log, each marked when it did not come on the UI thread.
class FakeDisplay : public MessageSink,
                    public ProgressReporter,
                    public BusyAnimation,
                    public HelpViewer,
                    public DownloadObserver {
  public:
    using MessageSink::ShowMessage;
    void ShowMessage(const std::string& text, const std::string&) override {
        Log("msg:" + text);
        messages.push_back(text);
    }
    void SetRange(int low, int high) override {
        Log("range:" + std::to_string(low) + ".." + std::to_string(high));
    }
    void SetStep(int step) override { Log("step:" + std::to_string(step)); }
    void SetPos(int pos) override { Log("pos:" + std::to_string(pos)); }
    void StepIt() override { ++steps; }
    void Show(bool visible) override { Log(visible ? "bar:show" : "bar:hide"); }
    void OpenClip(int resourceId) override { Log("clip:" + std::to_string(resourceId)); }
    void ShowBusy(int flag) override { Log("busy:" + std::to_string(flag)); }
    void ShowHelp() override { Log("help"); }
    void DownloadStarted() override { Log("started"); }
    void DownloadFinished(bool succeeded) override {
        Log(succeeded ? "finished:ok" : "finished:failed");
    }

    std::vector<std::string> log;
    std::vector<std::string> messages;
    int steps = 0;
    bool offUiThread = false;
    std::thread::id uiThread = std::this_thread::get_id();

  private:
    void Log(const std::string& entry) {
        if (std::this_thread::get_id() != uiThread) offUiThread = true;
        log.push_back(entry);
    }
};

// Answers picks from a script and records what each picker was asked.
class FakePicker : public FilePicker {
  public:
    std::optional<PickedFile> Pick(const PickerRequest& request) override {
        requests.push_back(request);
        if (answers.empty()) return std::nullopt;
        const std::optional<std::string> answer = answers.front();
        answers.erase(answers.begin());
        if (!answer) return std::nullopt;
        return DescribePick(*answer);
    }
    // A path confirms the pick, nullopt cancels it.
    std::vector<std::optional<std::string>> answers;
    std::vector<PickerRequest> requests;
};

// The test thread is the UI thread; it serves the worker through
// CLoaderDlg::WaitForDownload, so a wake-up only needs counting.
class CountingUiThread : public UiThread {
  public:
    void Wake() override { ++wakes; }
    std::atomic<int> wakes{0};
};

// Settings in memory, every access logged: "R Defaults/Port",
// "W Defaults/Port=COM1", "S Ports".
class MemoryStore : public SettingsStore {
  public:
    std::string ReadString(const std::string& section, const std::string& name) override {
        log.push_back("R " + section + '/' + name);
        if (!usable) return {};
        const auto it = values.find(section + '/' + name);
        return it == values.end() ? std::string() : it->second;
    }
    void WriteString(const std::string& section, const std::string& name,
                     const std::string& value) override {
        log.push_back("W " + section + '/' + name + '=' + value);
        if (usable) values[section + '/' + name] = value;
    }
    std::map<std::string, std::string> ReadSection(const std::string& section) override {
        log.push_back("S " + section);
        return {};
    }

    std::map<std::string, std::string> values;  // "Defaults/Port" -> "COM1"
    std::vector<std::string> log;
    bool usable = true;  // false: reads empty, writes dropped
};

// Several fake devices by path; a device whose line refuses to open is held
// by another program.
class FakePorts : public CommPortOpener {
  public:
    std::unique_ptr<CommPort> Open(const std::string& device, OpenFailure& failure) override {
        const auto it = lines.find(device);
        if (it == lines.end()) {
            failure.osError = ENOENT;
            return nullptr;
        }
        return FakeOpener(it->second).Open(device, failure);
    }
    std::map<std::string, FakeLine> lines;
};

// KESTRELWING_PORTS for the life of a test.
class PortsVariable {
  public:
    explicit PortsVariable(const std::string& value) {
        ::setenv(PortMap::kEnvironmentVariable, value.c_str(), 1);
    }
    ~PortsVariable() { ::setenv(PortMap::kEnvironmentVariable, "", 1); }
    PortsVariable(const PortsVariable&) = delete;
    PortsVariable& operator=(const PortsVariable&) = delete;
};

// One dialog logic over the fakes. `ports` lists the COM names that have a
// device ("/fake/COM2" ...); `held` those another program holds.
struct DialogRig {
    explicit DialogRig(const std::vector<std::string>& ports = {},
                       const std::vector<std::string>& held = {})
        : variable(Mapping(ports)) {
        for (const std::string& name : ports) opener.lines["/fake/" + name];
        for (const std::string& name : held) opener.lines["/fake/" + name].refuseOpen = true;
    }

    CLoaderDlg& Create() {
        dialog = std::make_unique<CLoaderDlg>(
            DialogFrontEnd{window, display, display, display, picker, display, uiThread, display},
            store, opener);
        return *dialog;
    }
    CLoaderDlg& Start() {
        Create().OnInitDialog();
        return *dialog;
    }
    FakeLine& Line(const std::string& name) { return opener.lines.at("/fake/" + name); }
    // The user picks `entry` in list `id`.
    void Choose(int id, const std::string& entry) {
        auto& list = window.lists[id];
        for (std::size_t i = 0; i < list.entries.size(); ++i) {
            if (list.entries[i] == entry) list.selection = static_cast<int>(i);
        }
        dialog->OnCommSettingChange();
    }

    static std::string Mapping(const std::vector<std::string>& ports) {
        std::string value;
        for (const std::string& name : ports) value += name + "=/fake/" + name + ';';
        return value;
    }

    PortsVariable variable;
    FakeWindow window;
    FakeDisplay display;
    FakePicker picker;
    CountingUiThread uiThread;
    MemoryStore store;
    FakePorts opener;
    std::unique_ptr<CLoaderDlg> dialog;
};

// A folder of its own for a test, removed with it.
class TempFolder {
  public:
    explicit TempFolder(const std::string& name)
        : m_path(std::filesystem::temp_directory_path() /
                 ("kw-dialog-" + name + '-' + std::to_string(::getpid()))) {
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string Path() const { return m_path.string(); }
    std::string File(const std::string& name) const { return (m_path / name).string(); }
    void Touch(const std::string& name) const { std::ofstream(m_path / name) << "x"; }

  private:
    std::filesystem::path m_path;
};

}  // namespace kw::test
