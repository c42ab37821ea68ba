#include "app/loader_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QThread>

#include "app/anim_ctrl.h"
#include "app/file_picker.h"
#include "app/help.h"
#include "app/progress_ctrl.h"
#include "app/resources.h"
#include "app/settings_store.h"
#include "image/rom_builder.h"

namespace kw {

namespace {

const QString kSection = QStringLiteral("Defaults");
const QString kDirectory = QStringLiteral("Directory");
const QString kPort = QStringLiteral("Port");
const QString kBaudRate = QStringLiteral("Baud Rate");
// Explicit COM name -> device entries for the port map.
const QString kPortsSection = QStringLiteral("Ports");
const char* const kBaudRates[] = {"2400", "4800", "9600", "14400", "19200", "38400", "57600"};
const QString kDefaultBaudRate = QStringLiteral("57600");
constexpr int kPortCount = 9;

QString FromStd(const std::string& text) { return QString::fromStdString(text); }

// Combo-box string exchange into the control: the first entry that begins
// with the text, regardless of case; no such entry leaves the selection.
void SelectByPrefix(QComboBox& combo, const std::string& text) {
    const QString prefix = FromStd(text);
    for (int i = 0; i < combo.count(); ++i) {
        if (combo.itemText(i).startsWith(prefix, Qt::CaseInsensitive)) {
            combo.setCurrentIndex(i);
            return;
        }
    }
}

// The whole text, regardless of case; -1 when absent.
int FindExact(const QComboBox& combo, const QString& text) {
    return combo.findText(text, Qt::MatchFixedString);
}

}  // namespace

CLoaderDlg::CLoaderDlg(SettingsStore& settings, CommPortOpener& opener, FilePicker& picker,
                       MessageSink& messages)
    : QDialog(nullptr),
      m_settings(settings),
      m_opener(opener),
      m_picker(picker),
      m_controls(CreateDialog102(*this)),
      m_messages(this, messages),
      m_progress(*m_controls.progress, *this),
      m_busy(*m_controls.animate),
      m_engine(LoaderUi{m_messages, m_progress, m_busy, *this}, m_opener, m_ports),
      m_hIcon(LoadIcon128()) {
    m_strDirectory = m_settings.ReadString(kSection, kDirectory);
    ConnectHandlers();
}

CLoaderDlg::~CLoaderDlg() {
    if (m_worker) {
        // Only reachable when the dialog is deleted from outside mid-download:
        // let the worker finish its chunk, serving its calls to this thread.
        m_engine.RequestCancel();
        QEventLoop loop;
        connect(this, &CLoaderDlg::downloadFinished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    m_settings.WriteString(kSection, kDirectory, m_strDirectory);
    OnDestroy();
    if (m_engine.m_hComm) m_engine.RestoreCommPort();
}

void CLoaderDlg::ConnectHandlers() {
    connect(m_controls.browseBinary, &QPushButton::clicked, this, &CLoaderDlg::OnBrowseBinary);
    connect(m_controls.browseConfig, &QPushButton::clicked, this, &CLoaderDlg::OnBrowseConfig);
    // activated: a choice of the user's, not a selection made by the program.
    connect(m_controls.comboPort, &QComboBox::activated, this, &CLoaderDlg::OnCommSettingChange);
    connect(m_controls.comboBaud, &QComboBox::activated, this, &CLoaderDlg::OnCommSettingChange);
    connect(m_controls.ok, &QPushButton::clicked, this, &CLoaderDlg::OnOK);
    connect(m_controls.cancel, &QPushButton::clicked, this, &CLoaderDlg::reject);
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, &CLoaderDlg::OnHelp);
}

int CLoaderDlg::DoModal() {
    OnInitDialog();
    return exec();
}

bool CLoaderDlg::OnInitDialog() {
    for (const char* rate : kBaudRates) m_controls.comboBaud->addItem(QString::fromLatin1(rate));
    UpdateData(false);

    setWindowIcon(m_hIcon);

    ListPorts();

    m_controls.comboPort->setCurrentIndex(0);
    const QString port = m_settings.ReadString(kSection, kPort);
    if (!port.isEmpty()) {
        const int index = FindExact(*m_controls.comboPort, port);
        if (index >= 0) m_controls.comboPort->setCurrentIndex(index);
    }

    const QString rate = m_settings.ReadString(kSection, kBaudRate);
    m_controls.comboBaud->setCurrentIndex(0);
    const int rateIndex =
        FindExact(*m_controls.comboBaud, rate.isEmpty() ? kDefaultBaudRate : rate);
    if (rateIndex >= 0) m_controls.comboBaud->setCurrentIndex(rateIndex);

    if (m_controls.comboPort->count() > 0) m_engine.m_bPortReady = m_engine.OpenCommPort();

    m_controls.animate->Open(kClip130, kClip130FramesPerSecond);

    m_controls.editBinary->setFocus();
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
            m_controls.comboPort->addItem(FromStd(name));
        }
    }
}

void CLoaderDlg::UpdateData(bool saveAndValidate) {
    // The engine may ask from its worker; the controls live on this thread.
    RunOnThreadOf(this, [&] {
        if (saveAndValidate) {
            m_engine.m_strPort = m_controls.comboPort->currentText().toStdString();
            m_engine.m_strBinary = m_controls.editBinary->text().toStdString();
            m_engine.m_strConfig = m_controls.editConfig->text().toStdString();
            m_engine.m_strBaud = m_controls.comboBaud->currentText().toStdString();
        } else {
            SelectByPrefix(*m_controls.comboPort, m_engine.m_strPort);
            m_controls.editBinary->setText(FromStd(m_engine.m_strBinary));
            m_controls.editConfig->setText(FromStd(m_engine.m_strConfig));
            SelectByPrefix(*m_controls.comboBaud, m_engine.m_strBaud);
        }
    });
}

void CLoaderDlg::FocusBinary() {
    RunOnThreadOf(this, [&] { m_controls.editBinary->setFocus(); });
}

void CLoaderDlg::OnBrowseBinary() {
    if (IsDownloading()) return;
    UpdateData(true);
    const auto picked = m_picker.Pick(BinaryPickerRequest(m_strDirectory), this);
    if (!picked) return;
    m_engine.m_strBinary = picked->path.toStdString();
    m_strDirectory = FolderOfPick(*picked);
    if (UpperExtension(m_engine.m_strBinary) == ".ROM") {
        m_engine.m_strConfig.clear();
    } else {
        const QString companion = CompanionConfigName(*picked);
        m_engine.m_strConfig = QFileInfo::exists(companion) ? companion.toStdString() : "";
    }
    UpdateData(false);
}

void CLoaderDlg::OnBrowseConfig() {
    if (IsDownloading()) return;
    UpdateData(true);
    const auto picked = m_picker.Pick(ConfigPickerRequest(m_strDirectory), this);
    if (!picked) return;
    m_engine.m_strConfig = picked->path.toStdString();
    m_strDirectory = FolderOfPick(*picked);
    UpdateData(false);
}

void CLoaderDlg::OnCommSettingChange() {
    if (IsDownloading()) return;
    m_engine.OnCommSettingChange();
}

void CLoaderDlg::OnOK() {
    if (IsDownloading() || !m_engine.CheckRequest()) return;
    m_downloadSucceeded = false;
    m_worker = QThread::create([this] { m_downloadSucceeded = m_engine.Download(); });
    connect(m_worker, &QThread::finished, this, &CLoaderDlg::OnDownloadFinished);
    // Until it ends the dialog takes no input but a cancel.
    qApp->installEventFilter(this);
    m_worker->start();
}

void CLoaderDlg::OnDownloadFinished() {
    qApp->removeEventFilter(this);
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
    emit downloadFinished(m_downloadSucceeded);
}

void CLoaderDlg::OnHelp() {
    if (IsDownloading()) return;
    OpenUserGuide(QCoreApplication::applicationDirPath());
}

void CLoaderDlg::reject() {
    if (IsDownloading()) {
        m_engine.RequestCancel();
        return;
    }
    QDialog::reject();
}

void CLoaderDlg::done(int result) {
    QDialog::done(result);
    OnDestroy();
}

void CLoaderDlg::OnDestroy() {
    if (m_windowDestroyed) return;
    m_windowDestroyed = true;
    UpdateData(true);
    m_settings.WriteString(kSection, kPort, FromStd(m_engine.m_strPort));
    m_settings.WriteString(kSection, kBaudRate, FromStd(m_engine.m_strBaud));
}

bool CLoaderDlg::eventFilter(QObject* watched, QEvent* event) {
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
            return static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape;
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
    }
}

}  // namespace kw
