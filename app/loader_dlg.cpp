#include "app/loader_dlg.h"

#include "app/combo_box_rules.h"
#include "app/port_info.h"
#include "app/start_files.h"
#include "image/rom_builder.h"

namespace kw {

namespace {

constexpr const char* kDefaultBaudRate = "57600";
constexpr int kPortCount = 9;
constexpr const char* kExitCaption = "Exit";
constexpr const char* kCancelCaption = "Cancel";
constexpr const char* kNoBrowser = "No web browser could be started to show the user guide.";
constexpr const char* kNoGuide = "The user guide was not found.";

// Lines joined with '\n', empty ones left out.
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string joined;
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        if (!joined.empty()) joined += '\n';
        joined += line;
    }
    return joined;
}

// The selected entry's text, empty when none is selected.
std::string SelectedEntry(DialogWindow& window, int id) {
    const int index = window.Selection(id);
    return index >= 0 ? window.EntryText(id, index) : std::string();
}

}  // namespace

// The engine's messages. On the UI thread a box at once; from a download's
// worker they are kept, so that the messages of one download (two write
// errors and the flush error of a vanished device) come up as one box.
class CLoaderDlg::UiThreadMessages : public MessageSink {
  public:
    UiThreadMessages(UiWorkQueue& queue, MessageSink& target) : m_queue(queue), m_target(target) {}
    using MessageSink::ShowMessage;
    void ShowMessage(const std::string& text, const std::string& detail) override {
        if (m_queue.OnUiThread()) {
            m_target.ShowMessage(text, detail);
            return;
        }
        const std::lock_guard<std::mutex> guard(m_mutex);
        m_texts.push_back(text);
        m_details.push_back(detail);
    }
    // UI thread, after the worker: the kept messages in one box, in order, one
    // per line; the first text (empty when none).
    std::string ShowKept() {
        std::vector<std::string> texts, details;
        {
            const std::lock_guard<std::mutex> guard(m_mutex);
            texts.swap(m_texts);
            details.swap(m_details);
        }
        if (texts.empty()) return {};
        m_target.ShowMessage(JoinLines(texts), JoinLines(details));
        return texts.front();
    }

  private:
    UiWorkQueue& m_queue;
    MessageSink& m_target;
    std::mutex m_mutex;
    std::vector<std::string> m_texts;
    std::vector<std::string> m_details;
};

class CLoaderDlg::UiThreadProgress : public ProgressReporter {
  public:
    UiThreadProgress(UiWorkQueue& queue, ProgressReporter& target)
        : m_queue(queue), m_target(target) {}
    void SetRange(int low, int high) override {
        m_queue.Run([&] { m_target.SetRange(low, high); });
    }
    void SetStep(int step) override {
        m_queue.Run([&] { m_target.SetStep(step); });
    }
    void SetPos(int pos) override {
        m_queue.Run([&] { m_target.SetPos(pos); });
    }
    void StepIt() override {
        m_queue.Run([&] { m_target.StepIt(); });
    }
    void Show(bool visible) override {
        m_queue.Run([&] { m_target.Show(visible); });
    }

  private:
    UiWorkQueue& m_queue;
    ProgressReporter& m_target;
};

class CLoaderDlg::UiThreadBusy : public BusyIndicator {
  public:
    UiThreadBusy(UiWorkQueue& queue, BusyIndicator& target) : m_queue(queue), m_target(target) {}
    void ShowBusy(int flag) override {
        m_queue.Run([&] { m_target.ShowBusy(flag); });
    }

  private:
    UiWorkQueue& m_queue;
    BusyIndicator& m_target;
};

CLoaderDlg::CLoaderDlg(DialogFrontEnd ui, SettingsStore& settings, CommPortOpener& opener)
    : m_ui(ui),
      m_settings(settings),
      m_opener(opener),
      m_uiWork(ui.uiThread),
      m_status(ui.progress, ui.status, EngineClock::Real()),
      m_messages(std::make_unique<UiThreadMessages>(m_uiWork, ui.messages)),
      m_progress(std::make_unique<UiThreadProgress>(m_uiWork, m_status)),
      m_busy(std::make_unique<UiThreadBusy>(m_uiWork, ui.busy)),
      m_engine(LoaderUi{*m_messages, *m_progress, *m_busy, *this}, m_opener, m_ports) {
    m_strDirectory = m_settings.ReadString(kDefaultsSection, kDirectoryValue);
}

CLoaderDlg::~CLoaderDlg() {
    if (IsDownloading()) {
        // Only when the dialog goes while a download runs: it ends after the
        // current chunk; the worker is served until then.
        m_destroying = true;
        m_engine.RequestCancel();
        WaitForDownload();
    }
    m_settings.WriteString(kDefaultsSection, kDirectoryValue, m_strDirectory);
    OnDestroy();
    // The held port is put back and closed by the engine as it goes, right
    // after this: once, so a failed restore shows its message once.
}

void CLoaderDlg::SetClock(EngineClock& clock) {
    m_engine.SetClock(clock);
    m_status.SetClock(clock);
}

bool CLoaderDlg::OnInitDialog() {
    for (const char* rate : kBaudRates) m_ui.window.AddEntry(IDC_BAUD, rate);
    UpdateData(false);

    m_ui.window.SetIcon(IDI_LOADER);

    m_portEntries = m_settings.ReadSection(kPortsSection);
    m_hotplugState = PortMap::HotplugState(m_roots);
    ListPorts();
    const std::string savedPort = m_settings.ReadString(kDefaultsSection, kPortValue);
    RestoreSelection(IDC_PORT, savedPort, "");
    RestoreSelection(IDC_BAUD, m_settings.ReadString(kDefaultsSection, kBaudRateValue),
                     kDefaultBaudRate);

    if (m_ui.window.EntryCount(IDC_PORT) > 0) m_engine.m_bPortReady = m_engine.OpenCommPort();
    // With no port listed yet, the saved one is taken when it comes.
    m_wantedPort = SelectedEntry(m_ui.window, IDC_PORT);
    if (m_wantedPort.empty()) m_wantedPort = savedPort;
    ShowPortInfo();

    m_ui.busy.OpenClip(IDR_BUSY_CLIP);
    return true;
}

// Probes only what is new: a name listed before for the same device keeps its
// entry (a probe opens the port, which may reset the device behind it), and
// the held port is never probed (its open would fail and drop it).
void CLoaderDlg::ListPorts() {
    m_ports = PortMap::FromEnvironment(m_portEntries, m_roots);
    const std::string held = m_engine.m_hComm ? m_engine.m_strPort : std::string();
    bool heldStays = false;
    std::map<std::string, ListedPort> listed;
    for (int n = 1; n <= kPortCount; ++n) {
        const std::string name = "COM" + std::to_string(n);
        const std::string device = m_ports.Resolve(name);
        if (device.empty()) continue;
        const auto before = m_listed.find(name);
        if (before != m_listed.end() && before->second.device == device) {
            listed.emplace(name, before->second);
            heldStays = heldStays || name == held;
            continue;
        }
        OpenFailure failure;
        // A held or missing port stays off the list, without a message.
        if (ProbePort(m_opener, device, failure))
            listed.emplace(name, ListedPort{device, IdentifyDevice(device, m_roots)});
    }
    m_listed = std::move(listed);
    if (!held.empty() && !heldStays) DropGonePort();

    DialogWindow& w = m_ui.window;
    std::vector<std::string> shown;
    for (int i = 0; i < w.EntryCount(IDC_PORT); ++i) shown.push_back(w.EntryText(IDC_PORT, i));
    std::vector<std::string> names;
    for (const auto& entry : m_listed) names.push_back(entry.first);
    if (names == shown) return;
    w.ClearEntries(IDC_PORT);
    for (const std::string& name : names) w.AddEntry(IDC_PORT, name);
}

// The user's port when it is listed; nothing when it went away, so that a
// Download never reaches another adapter unasked; the first port when the
// user has none yet (as at start).
void CLoaderDlg::SelectWantedPort() {
    DialogWindow& w = m_ui.window;
    if (m_wantedPort.empty()) {
        w.Select(IDC_PORT, 0);
        m_wantedPort = SelectedEntry(w, IDC_PORT);
        m_openPending = !m_wantedPort.empty();
        return;
    }
    w.Select(IDC_PORT, FindEntryExact(w, IDC_PORT, m_wantedPort));
}

void CLoaderDlg::ShowPortInfo() {
    DialogWindow& w = m_ui.window;
    const std::string selected = SelectedEntry(w, IDC_PORT);
    PortInfo info;
    if (w.EntryCount(IDC_PORT) == 0) {
        info = NoPortInfo();
    } else if (!selected.empty()) {
        const auto it = m_listed.find(selected);
        DeviceIdentity identity;
        if (it != m_listed.end()) identity = it->second.identity;
        info = SelectedPortInfo(selected, identity);
    } else if (!m_wantedPort.empty()) {
        info = GonePortInfo(m_wantedPort);
    }
    w.SetControlText(IDC_PORT_INFO, info.label);
    w.SetToolTip(IDC_PORT, info.toolTip);
    w.SetToolTip(IDC_PORT_INFO, info.toolTip);
}

void CLoaderDlg::DropGonePort() {
    m_engine.DropPort();
    m_openPending = true;
}

void CLoaderDlg::OnDevicePoll() {
    if (IsDownloading() || m_windowDestroyed) return;
    std::vector<std::string> state = PortMap::HotplugState(m_roots);
    if (state == m_hotplugState) return;
    m_hotplugState = std::move(state);
    ListPorts();
    SelectWantedPort();
    ShowPortInfo();
}

// The first entry, then the saved text (or `fallback` when nothing was saved)
// when the list holds it in any letter case.
void CLoaderDlg::RestoreSelection(int id, const std::string& saved, const std::string& fallback) {
    m_ui.window.Select(id, 0);
    const std::string wanted = saved.empty() ? fallback : saved;
    if (wanted.empty()) return;
    const int index = FindEntryExact(m_ui.window, id, wanted);
    if (index >= 0) m_ui.window.Select(id, index);
}

void CLoaderDlg::UpdateData(bool saveAndValidate) {
    m_uiWork.Run([&] {
        DialogWindow& w = m_ui.window;
        if (saveAndValidate) {
            const int port = w.Selection(IDC_PORT);
            m_engine.m_strPort = port >= 0 ? w.EntryText(IDC_PORT, port) : std::string();
            m_engine.m_strBinary = w.ControlText(IDC_BINARY);
            m_engine.m_strConfig = w.ControlText(IDC_CONFIG);
            const int baud = w.Selection(IDC_BAUD);
            m_engine.m_strBaud = baud >= 0 ? w.EntryText(IDC_BAUD, baud) : std::string();
        } else {
            SelectByPrefix(w, IDC_PORT, m_engine.m_strPort);
            w.SetControlText(IDC_BINARY, m_engine.m_strBinary);
            w.SetControlText(IDC_CONFIG, m_engine.m_strConfig);
            SelectByPrefix(w, IDC_BAUD, m_engine.m_strBaud);
        }
    });
}

void CLoaderDlg::FocusBinary() {
    m_uiWork.Run([&] { m_ui.window.FocusControl(IDC_BINARY); });
}

void CLoaderDlg::TakeBinary(const PickedFile& picked) {
    m_engine.m_strBinary = picked.path;
    m_strDirectory = FolderOfPick(picked);
    if (UpperExtension(m_engine.m_strBinary) == ".ROM") {
        m_engine.m_strConfig.clear();
    } else {
        const std::string companion = CompanionConfigName(picked);
        m_engine.m_strConfig = PathExists(companion) ? companion : std::string();
    }
}

void CLoaderDlg::TakeConfig(const PickedFile& picked) {
    m_engine.m_strConfig = picked.path;
    m_strDirectory = FolderOfPick(picked);
}

void CLoaderDlg::OnBrowseBinary() {
    if (IsDownloading()) return;
    m_status.Clear();
    UpdateData(true);
    const auto picked = m_ui.picker.Pick(BinaryPickerRequest(m_strDirectory));
    if (!picked) return;
    TakeBinary(*picked);
    UpdateData(false);
}

void CLoaderDlg::OnBrowseConfig() {
    if (IsDownloading()) return;
    m_status.Clear();
    UpdateData(true);
    const auto picked = m_ui.picker.Pick(ConfigPickerRequest(m_strDirectory));
    if (!picked) return;
    TakeConfig(*picked);
    UpdateData(false);
}

void CLoaderDlg::OnDropFiles(const std::vector<std::string>& items) {
    if (IsDownloading()) return;
    std::vector<std::string> binaries, configs;
    for (const std::string& item : items) {
        const std::string path = LocalPathFromDropped(item);
        if (path.empty()) continue;
        (IsConfigFileName(path) ? configs : binaries).push_back(path);
    }
    if (binaries.empty() && configs.empty()) return;
    m_status.Clear();
    UpdateData(true);
    // A box holds one file: of several of a kind, the last one dropped stays.
    for (const std::string& path : binaries) TakeBinary(DescribePick(path));
    for (const std::string& path : configs) TakeConfig(DescribePick(path));
    UpdateData(false);
}

void CLoaderDlg::OpenStartFiles(const std::string& binary, const std::string& config) {
    UpdateData(true);
    if (!binary.empty()) TakeBinary(DescribePick(AbsoluteFileName(binary)));
    if (!config.empty()) TakeConfig(DescribePick(AbsoluteFileName(config)));
    UpdateData(false);
}

void CLoaderDlg::OnCommSettingChange() {
    if (IsDownloading()) return;
    m_status.Clear();
    const std::string selected = SelectedEntry(m_ui.window, IDC_PORT);
    if (!selected.empty()) m_wantedPort = selected;
    m_openPending = false;
    m_engine.OnCommSettingChange();
    ShowPortInfo();
}

void CLoaderDlg::OnOK() {
    if (IsDownloading()) return;
    m_status.Clear();
    if (m_openPending && !m_engine.m_hComm) {
        m_engine.m_bPortReady = m_engine.OpenCommPort();
        m_openPending = !m_engine.m_bPortReady;
    }
    if (!m_engine.CheckRequest()) return;
    m_status.Begin([this] { return m_engine.LastImageLength(); });
    SetBusy(true);
    m_ui.downloads.DownloadStarted();
    m_worker = std::thread([this] {
        const bool succeeded = m_engine.Download();
        m_uiWork.Post([this, succeeded] { FinishDownload(succeeded); });
    });
}

void CLoaderDlg::SetBusy(bool busy) {
    m_ui.window.EnableControl(IDOK, !busy);
    m_ui.window.SetControlText(IDCANCEL, busy ? kCancelCaption : kExitCaption);
}

void CLoaderDlg::FinishDownload(bool succeeded) {
    m_worker.join();
    const std::string firstMessage = m_messages->ShowKept();
    if (!succeeded && m_engine.m_hComm && DeviceWentAway(m_engine.m_hComm->LastError()))
        DropGonePort();
    if (m_destroying) return;
    if (succeeded) {
        m_status.Succeeded(m_engine.m_strPort, m_ports.Resolve(m_engine.m_strPort));
    } else if (m_engine.WasCancelled()) {
        m_status.Cancelled();
    } else {
        m_status.Failed(firstMessage);
    }
    SetBusy(false);
    m_ui.downloads.DownloadFinished(succeeded);
}

void CLoaderDlg::OnCancel() {
    if (IsDownloading()) {
        m_engine.RequestCancel();
        return;
    }
    m_ui.window.EndDialog(IDCANCEL);
}

void CLoaderDlg::OnHelp() {
    if (IsDownloading() || m_ui.help.ShowHelp()) return;
    const std::string location = m_ui.help.GuideLocation();
    if (location.empty()) {
        m_ui.messages.ShowMessage(kNoGuide,
                                  "It belongs beside the program or in "
                                  "share/doc/kestrelwing/user-guide.html.");
    } else {
        m_ui.messages.ShowMessage(kNoBrowser, "Open this file in a browser: " + location);
    }
}

void CLoaderDlg::OnDestroy() {
    if (m_windowDestroyed) return;
    m_windowDestroyed = true;
    UpdateData(true);
    m_settings.WriteString(kDefaultsSection, kPortValue, m_engine.m_strPort);
    m_settings.WriteString(kDefaultsSection, kBaudRateValue, m_engine.m_strBaud);
}

void CLoaderDlg::RunUiWork() { m_uiWork.RunPending(); }

void CLoaderDlg::WaitForDownload() {
    m_uiWork.ServeUntil([this] { return !IsDownloading(); });
}

}  // namespace kw
