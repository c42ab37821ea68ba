#pragma once

// The dialog logic's front end replaced by recorders: controls held in
// memory, settings in a map, ports on FakeLines, a UI thread that is the
// test's own.

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/loader_dlg.h"
#include "tests/support/fake_comm_port.h"
#include "tests/support/fake_picker.h"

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
    void EnableControl(int id, bool enabled) override {
        if (enabled)
            disabled.erase(id);
        else
            disabled.insert(id);
    }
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

    std::map<int, std::string> texts;  // edit boxes, button captions, the port info
    std::map<int, std::string> toolTips;
    std::set<int> disabled;
    std::map<int, List> lists;
    int focus = 0;
    int icon = 0;
    std::optional<int> ended;
};

// Messages, progress, status, animation, help and download notices in one
// ordered log, each marked when it did not come on the UI thread. The status
// line's texts are kept apart (they change on every step).
class FakeDisplay : public MessageSink,
                    public ProgressReporter,
                    public StatusLine,
                    public BusyAnimation,
                    public HelpViewer,
                    public DownloadObserver {
  public:
    using MessageSink::ShowMessage;
    void ShowMessage(const std::string& text, const std::string& detail) override {
        Log("msg:" + text);
        messages.push_back(text);
        details.push_back(detail);
    }
    void ShowInformation(const std::string& text, const std::string& detail) override {
        Log("info:" + text);
        messages.push_back(text);
        details.push_back(detail);
    }
    void SetStatus(const std::string& text) override { statuses.push_back(text); }
    void SetRange(int low, int high) override {
        Log("range:" + std::to_string(low) + ".." + std::to_string(high));
    }
    void SetStep(int step) override { Log("step:" + std::to_string(step)); }
    void SetPos(int pos) override { Log("pos:" + std::to_string(pos)); }
    void StepIt() override { ++steps; }
    void Show(bool visible) override { Log(visible ? "bar:show" : "bar:hide"); }
    void OpenClip(int resourceId) override { Log("clip:" + std::to_string(resourceId)); }
    void ShowBusy(int flag) override { Log("busy:" + std::to_string(flag)); }
    bool ShowHelp() override {
        Log("help");
        return browserStarts;
    }
    std::string GuideLocation() override { return guide; }
    void DownloadStarted() override { Log("started"); }
    void DownloadFinished(bool succeeded) override {
        Log(succeeded ? "finished:ok" : "finished:failed");
    }

    std::vector<std::string> log;
    std::vector<std::string> messages;
    std::vector<std::string> details;
    std::vector<std::string> statuses;
    bool browserStarts = true;
    std::string guide = "/opt/kw/user-guide.html";
    int steps = 0;
    bool offUiThread = false;
    std::thread::id uiThread = std::this_thread::get_id();

  private:
    void Log(const std::string& entry) {
        if (std::this_thread::get_id() != uiThread) offUiThread = true;
        log.push_back(entry);
    }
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
        dialog =
            std::make_unique<CLoaderDlg>(DialogFrontEnd{window, display, display, display, display,
                                                        picker, display, uiThread, display},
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

}  // namespace kw::test
