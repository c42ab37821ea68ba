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

    // Initialises, runs until "Exit", Esc or the close box, and lets the
    // window go (saving port and rate).
    int DoModal();
    // The logic's initialisation, then the focus to the first tab stop; from
    // then on the port list follows the devices.
    bool OnInitDialog();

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

  private:
    void ConnectHandlers();

    void ShowHelp() override;
    void Wake() override;
    void DownloadStarted() override;
    void DownloadFinished(bool succeeded) override;

    DialogControls m_controls;
    QtDialogWindow m_window;
    QtProgress m_progress;
    QtBusyAnimation m_busy;
    QTimer m_devicePoll;
    std::unique_ptr<CLoaderDlg> m_logic;
};

}  // namespace kw
