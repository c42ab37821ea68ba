#include "app/qt/qt_loader_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>

#include "app/qt/anim_ctrl.h"
#include "app/qt/help.h"
#include "app/qt/progress_ctrl.h"

namespace kw {

namespace {

// What cancels a running download from the keyboard: Esc anywhere, and the
// keys that press a button on the focused "Cancel".
bool IsCancelKey(const QKeyEvent& key, bool onCancelButton) {
    switch (key.key()) {
        case Qt::Key_Escape:
            return true;
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return onCancelButton;
        default:
            return false;
    }
}

}  // namespace

QtLoaderDlg::QtLoaderDlg(SettingsStore& settings, CommPortOpener& opener, FilePicker& picker,
                         MessageSink& messages)
    : QDialog(nullptr),
      m_controls(CreateDialog102(*this)),
      m_window(*this),
      m_progress(*m_controls.progress, *this),
      m_status(*m_controls.status),
      m_busy(*m_controls.animate),
      m_logic(std::make_unique<CLoaderDlg>(DialogFrontEnd{m_window, messages, m_progress, m_status,
                                                          m_busy, picker, *this, *this, *this},
                                           settings, opener)) {
    setAcceptDrops(true);
    ConnectHandlers();
}

void QtLoaderDlg::SetStartFiles(std::string binary, std::string config) {
    m_startBinary = std::move(binary);
    m_startConfig = std::move(config);
}

QtLoaderDlg::~QtLoaderDlg() {
    // The box loses the focus as the dialog goes, and an opener of the user
    // guide still running is ended: no handler may run then.
    disconnect(m_controls.editBinary, nullptr, this, nullptr);
    ForgetGuideOpeners(*this);
    // The logic's teardown still reads the controls: let it go first.
    m_logic.reset();
}

void QtLoaderDlg::ConnectHandlers() {
    CLoaderDlg* logic = m_logic.get();
    connect(m_controls.browseBinary, &QPushButton::clicked, this,
            [logic] { logic->OnBrowseBinary(); });
    // Enter and the focus leaving the box alike.
    connect(m_controls.editBinary, &QLineEdit::editingFinished, this,
            [logic] { logic->OnBinaryEdited(); });
    connect(m_controls.browseConfig, &QPushButton::clicked, this,
            [logic] { logic->OnBrowseConfig(); });
    // activated: a choice of the user's, not a selection made by the program.
    connect(m_controls.comboPort, &QComboBox::activated, this,
            [logic] { logic->OnCommSettingChange(); });
    connect(m_controls.comboBaud, &QComboBox::activated, this,
            [logic] { logic->OnCommSettingChange(); });
    connect(m_controls.ok, &QPushButton::clicked, this, [logic] { logic->OnOK(); });
    connect(m_controls.cancel, &QPushButton::clicked, this, &QtLoaderDlg::reject);
    connect(m_controls.help, &QPushButton::clicked, this, [logic] { logic->OnHelp(); });
    m_devicePoll.setInterval(PortList::kPollInterval);
    connect(&m_devicePoll, &QTimer::timeout, this, [logic] { logic->OnDevicePoll(); });
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [logic] { logic->OnHelp(); });
}

int QtLoaderDlg::DoModal() {
    OnInitDialog();
    return exec();
}

bool QtLoaderDlg::OnInitDialog() {
    const bool focusFirst = m_logic->OnInitDialog();
    if (!m_startBinary.empty() || !m_startConfig.empty())
        m_logic->OpenStartFiles(m_startBinary, m_startConfig);
    m_devicePoll.start();
    if (focusFirst) m_controls.editBinary->setFocus();
    return focusFirst;
}

void QtLoaderDlg::reject() { m_logic->OnCancel(); }

void QtLoaderDlg::EndSoon() {
    m_endRequested = true;
    m_logic->OnCancel();  // ends the dialog, or cancels the download (see DownloadFinished)
}

void QtLoaderDlg::done(int result) {
    m_devicePoll.stop();
    QDialog::done(result);
    m_logic->OnDestroy();
}

bool QtLoaderDlg::ShowHelp() {
    return OpenUserGuide(QCoreApplication::applicationDirPath(), *this, [this] {
        if (m_logic) m_logic->OnHelpNotShown();
    });
}

std::string QtLoaderDlg::GuideLocation() {
    return UserGuidePath(QCoreApplication::applicationDirPath()).toStdString();
}

void QtLoaderDlg::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls() && !IsDownloading()) event->acceptProposedAction();
}

void QtLoaderDlg::dropEvent(QDropEvent* event) {
    std::vector<std::string> items;
    for (const QUrl& url : event->mimeData()->urls()) {
        items.push_back(url.isLocalFile() ? url.toLocalFile().toStdString()
                                          : url.toString().toStdString());
    }
    m_logic->OnDropFiles(items);
    event->acceptProposedAction();
}

void QtLoaderDlg::Wake() {
    // Queued on this object: dropped once the dialog has gone.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_logic) m_logic->RunUiWork();
        },
        Qt::QueuedConnection);
}

void QtLoaderDlg::DownloadStarted() {
    // Until it ends the dialog takes no input but a cancel.
    qApp->installEventFilter(this);
}

void QtLoaderDlg::DownloadFinished(bool succeeded) {
    qApp->removeEventFilter(this);
    emit downloadFinished(succeeded);
    // Once the logic is done with this download, the Exit that EndSoon asked for.
    if (m_endRequested)
        QMetaObject::invokeMethod(
            this, [this] { m_logic->OnCancel(); }, Qt::QueuedConnection);
}

bool QtLoaderDlg::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!IsDownloading() || !widget || widget->window() != this) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return widget != m_controls.cancel;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            return !IsCancelKey(*static_cast<QKeyEvent*>(event), widget == m_controls.cancel);
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
    }
}

}  // namespace kw
