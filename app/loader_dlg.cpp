#include "app/loader_dlg.h"

#include "app/combo_box_rules.h"
#include "app/port_info.h"
#include "image/rom_builder.h"

namespace kw {

namespace {

constexpr const char* kDefaultBaudRate = "57600";
constexpr int kPortCount = 9;

// The selected entry's text, empty when none is selected.
std::string SelectedEntry(DialogWindow& window, int id) {
    const int index = window.Selection(id);
    return index >= 0 ? window.EntryText(id, index) : std::string();
}

}  // namespace

// The engine's calls into the widgets, carried to the UI thread: a download's
// worker waits for each, so a message box is acknowledged before it goes on.
class CLoaderDlg::UiThreadMessages : public MessageSink {
  public:
    UiThreadMessages(UiWorkQueue& queue, MessageSink& target) : m_queue(queue), m_target(target) {}
    using MessageSink::ShowMessage;
    void ShowMessage(const std::string& text, const std::string& detail) override {
        m_queue.Run([&] { m_target.ShowMessage(text, detail); });
    }

  private:
    UiWorkQueue& m_queue;
    MessageSink& m_target;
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
      m_messages(std::make_unique<UiThreadMessages>(m_uiWork, ui.messages)),
      m_progress(std::make_unique<UiThreadProgress>(m_uiWork, ui.progress)),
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
    if (m_engine.m_hComm) m_engine.RestoreCommPort();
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

void CLoaderDlg::OnBrowseBinary() {
    if (IsDownloading()) return;
    UpdateData(true);
    const auto picked = m_ui.picker.Pick(BinaryPickerRequest(m_strDirectory));
    if (!picked) return;
    m_engine.m_strBinary = picked->path;
    m_strDirectory = FolderOfPick(*picked);
    if (UpperExtension(m_engine.m_strBinary) == ".ROM") {
        m_engine.m_strConfig.clear();
    } else {
        const std::string companion = CompanionConfigName(*picked);
        m_engine.m_strConfig = PathExists(companion) ? companion : std::string();
    }
    UpdateData(false);
}

void CLoaderDlg::OnBrowseConfig() {
    if (IsDownloading()) return;
    UpdateData(true);
    const auto picked = m_ui.picker.Pick(ConfigPickerRequest(m_strDirectory));
    if (!picked) return;
    m_engine.m_strConfig = picked->path;
    m_strDirectory = FolderOfPick(*picked);
    UpdateData(false);
}

void CLoaderDlg::OnCommSettingChange() {
    if (IsDownloading()) return;
    const std::string selected = SelectedEntry(m_ui.window, IDC_PORT);
    if (!selected.empty()) m_wantedPort = selected;
    m_openPending = false;
    m_engine.OnCommSettingChange();
    ShowPortInfo();
}

void CLoaderDlg::OnOK() {
    if (IsDownloading()) return;
    if (m_openPending && !m_engine.m_hComm) {
        m_engine.m_bPortReady = m_engine.OpenCommPort();
        m_openPending = !m_engine.m_bPortReady;
    }
    if (!m_engine.CheckRequest()) return;
    m_ui.downloads.DownloadStarted();
    m_worker = std::thread([this] {
        const bool succeeded = m_engine.Download();
        m_uiWork.Post([this, succeeded] { FinishDownload(succeeded); });
    });
}

void CLoaderDlg::FinishDownload(bool succeeded) {
    m_worker.join();
    if (!succeeded && m_engine.m_hComm && DeviceWentAway(m_engine.m_hComm->LastError()))
        DropGonePort();
    if (!m_destroying) m_ui.downloads.DownloadFinished(succeeded);
}

void CLoaderDlg::OnCancel() {
    if (IsDownloading()) {
        m_engine.RequestCancel();
        return;
    }
    m_ui.window.EndDialog(IDCANCEL);
}

void CLoaderDlg::OnHelp() {
    if (IsDownloading()) return;
    m_ui.help.ShowHelp();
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
