#pragma once

#include <QDialog>
#include <QTimer>
#include <memory>

#include "app/loader_dlg.h"
#include "app/qt/dialog_template.h"
#include "app/qt/download_display.h"
#include "app/qt/qt_dialog_window.h"

namespace kw {

// The Linux dialog: dialog 102's widgets, each action handed to the dialog
// logic (CLoaderDlg), which holds every rule.
class QtLoaderDlg : public QDialog, private HelpViewer, private UiThread, private DownloadObserver {
    Q_OBJECT

  public:
    // `messages` and `picker` are called on the dialog's thread only.
    QtLoaderDlg(SettingsStore& settings, CommPortOpener& opener, FilePicker& picker,
                MessageSink& messages);
    ~QtLoaderDlg() override;

    // The files named on the command line, put in the boxes as the dialog
    // initialises.
    void SetStartFiles(std::string binary, std::string config);

    // Initialises, runs until "Exit", Esc or the close box, and lets the
    // window go (saving port and rate).
    int DoModal();
    // The logic's initialisation, then the focus to the first tab stop; from
    // then on the port list follows the devices.
    bool OnInitDialog();

    // Ends the dialog as Exit does, cancelling a running download first (a
    // signal asked us to go).
    void EndSoon();

    CLoaderDlg& Logic() { return *m_logic; }
    CLoaderEngine& Engine() { return m_logic->Engine(); }
    bool IsDownloading() const { return m_logic->IsDownloading(); }
    const DialogControls& Controls() const { return m_controls; }

  public slots:
    // Esc and the close box: ends the dialog, or cancels a running download.
    void reject() override;
    void done(int result) override;

  signals:
    void downloadFinished(bool succeeded);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void ConnectHandlers();

    bool ShowHelp() override;
    std::string GuideLocation() override;
    void Wake() override;
    void DownloadStarted() override;
    void DownloadFinished(bool succeeded) override;

    DialogControls m_controls;
    QtDialogWindow m_window;
    QtProgress m_progress;
    QtStatusLine m_status;
    QtBusyAnimation m_busy;
    std::string m_startBinary;
    std::string m_startConfig;
    QTimer m_devicePoll;
    bool m_endRequested = false;
    std::unique_ptr<CLoaderDlg> m_logic;
};

}  // namespace kw
