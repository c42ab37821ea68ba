#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>

#include "app/dialog_template.h"
#include "app/ui_bridge.h"
#include "image/message_sink.h"
#include "serial/comm_port.h"
#include "serial/loader_engine.h"
#include "serial/port_map.h"

class QThread;

namespace kw {

class FilePicker;
class SettingsStore;

// The program's one window: file names, port and rate, "Download" and "Exit".
// The port and the download command are the shared engine's; the dialog owns
// the controls, the remembered folder and the settings traffic.
class CLoaderDlg : public QDialog, private DataExchange {
    Q_OBJECT

  public:
    static constexpr int IDD = 102;

    // `messages` is called on the dialog's thread only.
    CLoaderDlg(SettingsStore& settings, CommPortOpener& opener, FilePicker& picker,
               MessageSink& messages);
    ~CLoaderDlg() override;

    // Initialises, runs until "Exit", Esc or the close box, and lets the
    // window go (saving port and rate).
    int DoModal();

    // Fills the lists, restores port and rate, opens the port, loads the clip.
    bool OnInitDialog();

    // DataExchange: controls <-> the engine's m_str* members.
    void UpdateData(bool saveAndValidate) override;
    void FocusBinary() override;

    void OnBrowseBinary();
    void OnBrowseConfig();
    void OnCommSettingChange();
    // "Download" and Enter: the refusals here, the build and send on a worker.
    void OnOK();
    void OnHelp();

    bool IsDownloading() const { return m_worker != nullptr; }
    CLoaderEngine& Engine() { return m_engine; }
    const QString& Directory() const { return m_strDirectory; }
    const DialogControls& Controls() const { return m_controls; }

  public slots:
    // Ends the dialog, or, while a download runs, cancels it after the
    // current chunk and stays open.
    void reject() override;
    void done(int result) override;

  signals:
    void downloadFinished(bool succeeded);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ConnectHandlers();
    void ListPorts();
    void OnDownloadFinished();
    // The window is going: saves port and rate, once.
    void OnDestroy();

    SettingsStore& m_settings;
    CommPortOpener& m_opener;
    FilePicker& m_picker;
    DialogControls m_controls;
    UiMessageSink m_messages;
    UiProgress m_progress;
    UiBusy m_busy;
    PortMap m_ports;
    CLoaderEngine m_engine;
    QIcon m_hIcon;
    QString m_strDirectory;
    QThread* m_worker = nullptr;
    bool m_downloadSucceeded = false;
    bool m_windowDestroyed = false;
};

}  // namespace kw
