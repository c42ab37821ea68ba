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
// After the folder's name.
constexpr const char* kFolderNotBinary =
    " is a folder: a binary file (.bin, .itv or .rom) is needed.";
// What takes no input while a download runs; "Exit" stays, as "Cancel".
constexpr int kInputControls[] = {IDC_BINARY, IDC_BROWSE_BINARY, IDC_CONFIG, IDC_BROWSE_CONFIG,
                                  IDC_PORT,   IDC_BAUD,          IDOK};

// Lines joined with '\n', empty and repeated ones left out.
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string joined;
    for (auto it = lines.begin(); it != lines.end(); ++it) {
        const std::string& line = *it;
        if (line.empty() || std::find(lines.begin(), it, line) != it) continue;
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
    // The first message kept, empty when none.
    std::string FirstKept() {
        const std::lock_guard<std::mutex> guard(m_mutex);
        return m_texts.empty() ? std::string() : m_texts.front();
    }
    // UI thread, after the worker: the kept messages in one box, in order, one
    // per line, each once. The box is information only when every message was.
    void ShowKept() {
        std::vector<std::string> texts, details;
        bool information = true;
        {
            const std::lock_guard<std::mutex> guard(m_mutex);
            texts.swap(m_texts);
            details.swap(m_details);
            information = m_information;
            m_information = true;
        }
        if (texts.empty()) return;
        if (information)
            m_target.ShowInformation(JoinLines(texts), JoinLines(details));
        else
            m_target.ShowMessage(JoinLines(texts), JoinLines(details));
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

// The engine's progress, passed to the status row on the UI thread.
class CLoaderDlg::UiThreadProgress : public DownloadProgress {
  public:
    UiThreadProgress(UiWorkQueue& queue, DownloadProgress& target)
        : m_queue(queue), m_target(target) {}
    void Started(std::uint32_t length) override {
        m_queue.Run([&] { m_target.Started(length); });
    }
    void Progressed(std::uint32_t sent) override {
        m_queue.Run([&] { m_target.Progressed(sent); });
    }
    void Ended(const SendResult& result) override {
        m_queue.Run([&] { m_target.Ended(result); });
    }

  private:
    UiWorkQueue& m_queue;
    DownloadProgress& m_target;
};

CLoaderDlg::CLoaderDlg(DialogFrontEnd ui, SettingsStore& settings, CommPortOpener& opener,
                       EngineSeams seams)
    : m_ui(ui),
      m_settings(settings),
      m_opener(opener),
      m_uiWork(ui.uiThread),
      m_status(ui.progress, ui.status, seams.clock ? *seams.clock : EngineClock::Real()),
      m_messages(std::make_unique<UiThreadMessages>(m_uiWork, ui.messages)),
      m_progress(std::make_unique<UiThreadProgress>(m_uiWork, m_status)),
      m_portList(ui.window, opener),
      m_engine(LoaderUi{*m_messages, *m_progress}, m_opener, m_portList.Map(), std::move(seams)) {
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
    values.config = m_configFill.ForBinary(picked, values.config);
}

void CLoaderDlg::OnBinaryEdited() {
    if (IsDownloading()) return;
    DialogWindow& w = m_ui.window;
    const std::string shown = w.ControlText(IDC_CONFIG);
    const std::string config =
        m_configFill.ForBinary(DescribePick(w.ControlText(IDC_BINARY)), shown);
    if (config != shown) w.SetControlText(IDC_CONFIG, config);
}

void CLoaderDlg::TakeConfig(DownloadRequest& values, const PickedFile& picked) {
    values.config = picked.path;
    m_strDirectory = FolderOfPick(picked);
    m_configFill.UserChose();
}

bool CLoaderDlg::RefusedAsBinary(const std::string& path) {
    if (!IsFolder(path)) return false;
    m_ui.messages.ShowMessage(path + kFolderNotBinary, std::string());
    return true;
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
    for (const std::string& path : binaries) {
        if (!RefusedAsBinary(path)) TakeBinary(values, DescribePick(path));
    }
    for (const std::string& path : configs) TakeConfig(values, DescribePick(path));
    WriteControls(values);
}

void CLoaderDlg::OpenStartFiles(const std::string& binary, const std::string& config) {
    DownloadRequest values = ReadControls();
    const std::string binaryPath = binary.empty() ? binary : AbsoluteFileName(binary);
    if (!binaryPath.empty() && !RefusedAsBinary(binaryPath))
        TakeBinary(values, DescribePick(binaryPath));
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
    m_status.Begin();
    SetBusy(true);
    m_ui.downloads.DownloadStarted();
    // The animation plays from before the build until the send has ended.
    m_ui.busy.ShowBusy(1);
    m_worker = std::thread([this, request] {
        const SendResult result = m_engine.Download(request);
        m_uiWork.Post([this, result, port = request.port] { FinishDownload(result, port); });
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

void CLoaderDlg::FinishDownload(const SendResult& result, const std::string& port) {
    m_worker.join();
    m_lastResult = result;
    m_ui.busy.ShowBusy(0);
    if (!result.ok && m_engine.PortReady() && DeviceWentAway(m_engine.PortError())) DropGonePort();
    if (m_destroying) {
        m_messages->ShowKept();
        return;
    }
    if (result.ok) {
        m_status.Succeeded(port, m_portList.Map().Resolve(port));
    } else if (result.cancelled) {
        m_status.Cancelled(result.accepted);
    } else {
        m_status.Failed(m_messages->FirstKept(), result.accepted);
    }
    SetBusy(false);
    m_ui.downloads.DownloadFinished(result.ok);
    // The box comes up over a dialog that has already reset.
    m_messages->ShowKept();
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
    OnHelpNotShown();
}

void CLoaderDlg::OnHelpNotShown() {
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
