#include "app/loader_dlg.h"

#include "app/combo_box_rules.h"
#include "image/rom_builder.h"

namespace kw {

namespace {

constexpr const char* kDefaultBaudRate = "57600";
constexpr int kPortCount = 9;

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

    ListPorts();
    RestoreSelection(IDC_PORT, m_settings.ReadString(kDefaultsSection, kPortValue), "");
    RestoreSelection(IDC_BAUD, m_settings.ReadString(kDefaultsSection, kBaudRateValue),
                     kDefaultBaudRate);

    if (m_ui.window.EntryCount(IDC_PORT) > 0) m_engine.m_bPortReady = m_engine.OpenCommPort();

    m_ui.busy.OpenClip(IDR_BUSY_CLIP);
    return true;
}

void CLoaderDlg::ListPorts() {
    m_ports = PortMap::FromEnvironment(m_settings.ReadSection(kPortsSection));
    for (int n = 1; n <= kPortCount; ++n) {
        const std::string name = "COM" + std::to_string(n);
        const std::string device = m_ports.Resolve(name);
        OpenFailure failure;
        // A held or missing port stays off the list, without a message.
        if (!device.empty() && ProbePort(m_opener, device, failure)) {
            m_ui.window.AddEntry(IDC_PORT, name);
        }
    }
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
    m_engine.OnCommSettingChange();
}

void CLoaderDlg::OnOK() {
    if (IsDownloading() || !m_engine.CheckRequest()) return;
    m_ui.downloads.DownloadStarted();
    m_worker = std::thread([this] {
        const bool succeeded = m_engine.Download();
        m_uiWork.Post([this, succeeded] { FinishDownload(succeeded); });
    });
}

void CLoaderDlg::FinishDownload(bool succeeded) {
    m_worker.join();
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
