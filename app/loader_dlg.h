#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/busy_animation.h"
#include "app/dialog_window.h"
#include "app/download_observer.h"
#include "app/file_picker.h"
#include "app/help_viewer.h"
#include "app/resource_ids.h"
#include "app/settings_store.h"
#include "app/ui_thread.h"
#include "app/ui_work_queue.h"
#include "image/message_sink.h"
#include "serial/comm_port.h"
#include "serial/device_identity.h"
#include "serial/loader_engine.h"
#include "serial/port_map.h"

namespace kw {

// What a front end lends the dialog logic: its widgets behind small
// interfaces. Every one must outlive the CLoaderDlg.
struct DialogFrontEnd {
    DialogWindow& window;
    MessageSink& messages;  // a modal box: text, and the detail line
    ProgressReporter& progress;
    BusyAnimation& busy;
    FilePicker& picker;
    HelpViewer& help;
    UiThread& uiThread;
    DownloadObserver& downloads;
};

// The main dialog's logic, shared by every front end: the settings traffic,
// initialisation, the handlers and teardown. The front end creates the
// controls, calls the On* handlers from its events and RunUiWork() when woken.
// All members are called on the UI thread (the thread that constructs it).
class CLoaderDlg : private DataExchange {
  public:
    static constexpr int IDD = IDD_LOADER_DIALOG;
    // The seven rates of the baud-rate list, in list order.
    static constexpr const char* kBaudRates[] = {"2400",  "4800",  "9600", "14400",
                                                 "19200", "38400", "57600"};
    // How often the front end calls OnDevicePoll: an adapter plugged in shows
    // up about this soon.
    static constexpr std::chrono::milliseconds kDevicePollInterval{2000};

    // Reads "Directory".
    CLoaderDlg(DialogFrontEnd ui, SettingsStore& settings, CommPortOpener& opener);
    // Writes "Directory"; runs OnDestroy if the front end has not; a download
    // still running is cancelled and waited for; the held port is restored.
    ~CLoaderDlg() override;
    CLoaderDlg(const CLoaderDlg&) = delete;
    CLoaderDlg& operator=(const CLoaderDlg&) = delete;

    // Once the controls exist, before the window shows: fills the rates,
    // lists the ports, restores port and rate, opens the port, loads the clip.
    // True: the focus goes to the first tab stop (the binary name).
    bool OnInitDialog();

    void OnBrowseBinary();  // button IDC_BROWSE_BINARY
    void OnBrowseConfig();  // button IDC_BROWSE_CONFIG
    // A selection the user made in IDC_PORT or IDC_BAUD (not one made by the
    // program): closes the port and opens the selected one at the selected rate.
    void OnCommSettingChange();
    // IDOK, "Download" and Enter: the refusals here, then the build and send on
    // a worker thread. A port that was let go because its device went away
    // (or that came while none was selected) is opened first, once a press.
    void OnOK();
    // IDCANCEL, "Exit", Esc and the close box: cancels a running download
    // (after the current chunk; the dialog stays), otherwise ends the dialog.
    void OnCancel();
    void OnHelp();  // F1
    // The window is going and its controls still exist: saves port and rate.
    // Runs once, however often it is called.
    void OnDestroy();

    // Every kDevicePollInterval: when adapters came or went, lists the ports
    // again, keeps the selection (or takes the selected port back when it
    // returns) and lets go of the held port if its device went away. Never
    // probes the held port; does nothing during a download.
    void OnDevicePoll();

    // Where the system's devices are looked for (tests: a tree of their own).
    void SetDeviceRoots(const DeviceRoots& roots) { m_roots = roots; }

    // Serves what the download's worker waits for; the front end calls it when
    // UiThread::Wake() has asked for it.
    void RunUiWork();

    bool IsDownloading() const { return m_worker.joinable(); }
    // Serves the worker until the running download has ended and
    // DownloadFinished has been told. At once when none runs.
    void WaitForDownload();

    CLoaderEngine& Engine() { return m_engine; }
    const CLoaderEngine& Engine() const { return m_engine; }
    const std::string& Directory() const { return m_strDirectory; }

    // DataExchange: controls <-> the engine's m_str* members. The combo boxes
    // take the first entry that begins with the member's text (any case).
    void UpdateData(bool saveAndValidate) override;
    void FocusBinary() override;

  private:
    class UiThreadMessages;
    class UiThreadProgress;
    class UiThreadBusy;

    // A listed COM name: the device it stood for when probed, and who that is.
    struct ListedPort {
        std::string device;
        DeviceIdentity identity;
    };

    void ListPorts();
    void RefreshPorts();
    void SelectWantedPort();
    void ShowPortInfo();
    void DropGonePort();
    void RestoreSelection(int id, const std::string& saved, const std::string& fallback);
    void FinishDownload(bool succeeded);

    DialogFrontEnd m_ui;
    SettingsStore& m_settings;
    CommPortOpener& m_opener;
    UiWorkQueue m_uiWork;
    std::unique_ptr<UiThreadMessages> m_messages;
    std::unique_ptr<UiThreadProgress> m_progress;
    std::unique_ptr<UiThreadBusy> m_busy;
    PortMap m_ports;
    DeviceRoots m_roots;
    std::map<std::string, std::string> m_portEntries;  // the settings' "Ports", read once
    std::vector<std::string> m_hotplugState;
    std::map<std::string, ListedPort> m_listed;
    std::string m_wantedPort;    // the user's port, kept while its device is away
    bool m_openPending = false;  // the selected port awaits its open by Download
    CLoaderEngine m_engine;
    std::string m_strDirectory;
    std::thread m_worker;
    bool m_windowDestroyed = false;
    bool m_destroying = false;  // no DownloadFinished from the destructor
};

}  // namespace kw
