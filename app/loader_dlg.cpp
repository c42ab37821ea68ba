#include "app/loader_dlg.h"

#include <algorithm>
#include <mutex>

#include "app/combo_box_rules.h"
#include "app/start_files.h"
#include "image/input_names.h"

namespace kw {

namespace {

constexpr const char* kDefaultBaudRate = "57600";
constexpr const char* kExitCaption = "Exit";
constexpr const char* kCancelCaption = "Cancel";
constexpr const char* kNoBrowser = "No web browser could be started to show the user guide.";
constexpr const char* kNoGuide = "The user guide was not found.";
// What takes no input while a download runs; "Exit" stays, as "Cancel".
constexpr int kInputControls[] = {IDC_BINARY, IDC_BROWSE_BINARY, IDC_CONFIG, IDC_BROWSE_CONFIG,
                                  IDC_PORT,   IDC_BAUD,          IDOK};

// The configuration that goes with a binary: its companion .cfg when one
// exists.
std::string CompanionConfigOf(const std::string& binary) {
    const std::string companion = CompanionConfigName(binary);
    return !companion.empty() && PathExists(companion) ? companion : std::string();
}

// Lines joined with '\n', empty and repeated ones left out.
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty() || std::find(lines.begin(), lines.begin() + i, line) != lines.begin() + i)
            continue;
        if (!joined.empty()) joined += '\n';
        joined += line;
    }
    return joined;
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
        Take(text, detail, false);
    }
    void ShowInformation(const std::string& text, const std::string& detail) override {
        Take(text, detail, true);
    }
    // UI thread, after the worker: the kept messages in one box, in order, one
    // per line, each once; the first text (empty when none). The box is
    // information only when every message was.
    std::string ShowKept() {
        std::vector<std::string> texts, details;
        bool information = true;
        {
            const std::lock_guard<std::mutex> guard(m_mutex);
            texts.swap(m_texts);
            details.swap(m_details);
            information = m_information;
            m_information = true;
        }
        if (texts.empty()) return {};
        if (information)
            m_target.ShowInformation(JoinLines(texts), JoinLines(details));
        else
            m_target.ShowMessage(JoinLines(texts), JoinLines(details));
        return texts.front();
    }

  private:
    void Take(const std::string& text, const std::string& detail, bool information) {
        if (m_queue.OnUiThread()) {
            if (information)
                m_target.ShowInformation(text, detail);
            else
                m_target.ShowMessage(text, detail);
            return;
        }
        const std::lock_guard<std::mutex> guard(m_mutex);
        m_texts.push_back(text);
        m_details.push_back(detail);
        m_information = m_information && information;
    }

    UiWorkQueue& m_queue;
    MessageSink& m_target;
    std::mutex m_mutex;
    std::vector<std::string> m_texts;
    std::vector<std::string> m_details;
    bool m_information = true;  // every kept message is information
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
      m_portList(ui.window, opener),
      m_engine(LoaderUi{*m_messages, *m_progress, *m_busy}, m_opener, m_portList.Map()) {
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
    WriteControls(DownloadRequest{});

    m_ui.window.SetIcon(IDI_LOADER);

    m_portList.Start(m_settings.ReadSection(kPortsSection));
    m_portList.SelectSaved(m_settings.ReadString(kDefaultsSection, kPortValue));
    SelectSaved(m_ui.window, IDC_BAUD, m_settings.ReadString(kDefaultsSection, kBaudRateValue),
                kDefaultBaudRate);

    if (m_portList.Count() > 0) m_engine.OpenCommPort(ReadControls());
    m_portList.ShowInfo();

    m_ui.busy.OpenClip(IDR_BUSY_CLIP);
    return true;
}

void CLoaderDlg::DropGonePort() {
    m_engine.DropPort();
    m_openPending = true;
}

void CLoaderDlg::OnDevicePoll() {
    if (IsDownloading() || m_windowDestroyed) return;
    const PortList::PollResult result = m_portList.Poll(m_engine.HeldPort());
    if (result.heldGone) DropGonePort();
    if (result.firstSelected) m_openPending = true;
}

DownloadRequest CLoaderDlg::ReadControls() {
    DialogWindow& w = m_ui.window;
    DownloadRequest values;
    values.port = SelectedEntry(w, IDC_PORT);
    values.rate = SelectedEntry(w, IDC_BAUD);
    values.binary = w.ControlText(IDC_BINARY);
    values.config = w.ControlText(IDC_CONFIG);
    return values;
}

void CLoaderDlg::WriteControls(const DownloadRequest& values) {
    DialogWindow& w = m_ui.window;
    // No port selected (its device went away): an empty prefix would select
    // the first listed port, and the next Download would open that adapter.
    if (!values.port.empty()) SelectByPrefix(w, IDC_PORT, values.port);
    w.SetControlText(IDC_BINARY, values.binary);
    w.SetControlText(IDC_CONFIG, values.config);
    SelectByPrefix(w, IDC_BAUD, values.rate);
}

void CLoaderDlg::TakeBinary(DownloadRequest& values, const PickedFile& picked) {
    values.binary = picked.path;
    m_strDirectory = FolderOfPick(picked);
    values.config = CompanionConfigOf(picked.path);
}

void CLoaderDlg::OnBinaryEdited() {
    if (IsDownloading()) return;
    DialogWindow& w = m_ui.window;
    const std::string binary = w.ControlText(IDC_BINARY);
    // A configuration the user typed or chose is never replaced.
    if (binary.empty() || !w.ControlText(IDC_CONFIG).empty()) return;
    const std::string companion = CompanionConfigOf(binary);
    if (!companion.empty()) w.SetControlText(IDC_CONFIG, companion);
}

void CLoaderDlg::TakeConfig(DownloadRequest& values, const PickedFile& picked) {
    values.config = picked.path;
    m_strDirectory = FolderOfPick(picked);
}

void CLoaderDlg::OnBrowseBinary() {
    if (IsDownloading()) return;
    m_status.Clear();
    DownloadRequest values = ReadControls();
    const auto picked = m_ui.picker.Pick(BinaryPickerRequest(m_strDirectory));
    if (!picked) return;
    TakeBinary(values, *picked);
    WriteControls(values);
}

void CLoaderDlg::OnBrowseConfig() {
    if (IsDownloading()) return;
    m_status.Clear();
    DownloadRequest values = ReadControls();
    const auto picked = m_ui.picker.Pick(ConfigPickerRequest(m_strDirectory));
    if (!picked) return;
    TakeConfig(values, *picked);
    WriteControls(values);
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
    DownloadRequest values = ReadControls();
    // A box holds one file: of several of a kind, the last one dropped stays.
    for (const std::string& path : binaries) TakeBinary(values, DescribePick(path));
    for (const std::string& path : configs) TakeConfig(values, DescribePick(path));
    WriteControls(values);
}

void CLoaderDlg::OpenStartFiles(const std::string& binary, const std::string& config) {
    DownloadRequest values = ReadControls();
    if (!binary.empty()) TakeBinary(values, DescribePick(AbsoluteFileName(binary)));
    if (!config.empty()) TakeConfig(values, DescribePick(AbsoluteFileName(config)));
    WriteControls(values);
}

void CLoaderDlg::OnCommSettingChange() {
    if (IsDownloading()) return;
    m_status.Clear();
    m_portList.TakeChoice();
    m_openPending = false;
    DownloadRequest request = ReadControls();
    request.device = m_portList.Remembered(request.port);
    m_engine.OnCommSettingChange(request);
    if (m_engine.LastOpenFailure().replaced) m_portList.ListAgain(std::string());
    m_portList.ShowInfo();
}

void CLoaderDlg::OnOK() {
    if (IsDownloading()) return;
    m_status.Clear();
    OnBinaryEdited();  // Enter in the binary box reaches only this handler
    DownloadRequest request = ReadControls();
    if (m_openPending && !m_engine.PortReady()) {
        request.device = m_portList.Remembered(request.port);
        m_engine.OpenCommPort(request);
        m_openPending = !m_engine.PortReady();
    }
    std::string whyNoPort;
    if (!m_engine.PortReady()) {
        whyNoPort = m_portList.WhyNotReady(m_engine.LastOpenFailure());
        if (m_engine.LastOpenFailure().replaced) m_portList.ListAgain(std::string());
    }
    const Refusal refusal = m_engine.CheckRequest(request, whyNoPort);
    if (refusal == Refusal::kBinary) m_ui.window.FocusControl(IDC_BINARY);
    if (refusal != Refusal::kNone) return;
    m_status.Begin([this] { return m_engine.LastImageLength(); });
    SetBusy(true);
    m_ui.downloads.DownloadStarted();
    m_worker = std::thread([this, request] {
        const bool succeeded = m_engine.Download(request);
        m_uiWork.Post([this, succeeded, port = request.port] { FinishDownload(succeeded, port); });
    });
}

void CLoaderDlg::SetBusy(bool busy) {
    DialogWindow& w = m_ui.window;
    for (const int id : kInputControls) w.EnableControl(id, !busy);
    w.SetControlText(IDCANCEL, busy ? kCancelCaption : kExitCaption);
    // The focus was pushed onto "Cancel" while the rest was disabled; left
    // there, Enter would end the program instead of downloading again.
    if (!busy) w.FocusControl(IDC_BINARY);
}

void CLoaderDlg::FinishDownload(bool succeeded, const std::string& port) {
    m_worker.join();
    const std::string firstMessage = m_messages->ShowKept();
    if (!succeeded && m_engine.PortReady() && DeviceWentAway(m_engine.PortError())) DropGonePort();
    if (m_destroying) return;
    if (succeeded) {
        m_status.Succeeded(port, m_portList.Map().Resolve(port));
    } else if (m_engine.WasCancelled()) {
        m_status.Cancelled(m_engine.AcceptedBytes());
    } else {
        m_status.Failed(firstMessage, m_engine.AcceptedBytes());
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
    const DownloadRequest values = ReadControls();
    m_settings.WriteString(kDefaultsSection, kPortValue, values.port);
    m_settings.WriteString(kDefaultsSection, kBaudRateValue, values.rate);
}

void CLoaderDlg::RunUiWork() { m_uiWork.RunPending(); }

void CLoaderDlg::WaitForDownload() {
    m_uiWork.ServeUntil([this] { return !IsDownloading(); });
}

}  // namespace kw
