// The Linux dialog's port list: the label under it and the tooltips that say
// which device each COM is, the empty-list hint, and the timer that makes the
// list follow devices that come and go (pseudo-terminals mapped through
// KESTRELWING_PORTS, remapped while the dialog runs).

#include <QComboBox>
#include <QLabel>

#include "app/qt/dialog_units.h"
#include "app/qt/progress_ctrl.h"
#include "app/qt/qt_loader_dlg.h"
#include "app_test_support.h"
#include "dialog_test_rig.h"
#include "serial/comm_port.h"
#include "tests/support/pseudo_terminal.h"

using namespace kw;
using namespace kw::test;

namespace {

struct PortListRig {
    explicit PortListRig(const QString& ports) { Present(ports); }
    ~PortListRig() { qputenv("KESTRELWING_PORTS", ""); }

    // The devices present from now on.
    void Present(const QString& ports) { qputenv("KESTRELWING_PORTS", ports.toLocal8Bit()); }
    QtLoaderDlg& Start() {
        dialog = std::make_unique<QtLoaderDlg>(store, *opener, picker, sink);
        dialog->OnInitDialog();
        dialog->show();
        return *dialog;
    }
    QComboBox& Ports() { return *qobject_cast<QComboBox*>(FindControl(*dialog, IDC_PORT)); }
    QLabel& Info() { return *qobject_cast<QLabel*>(FindControl(*dialog, IDC_PORT_INFO)); }
    QStringList Entries() {
        QStringList entries;
        for (int i = 0; i < Ports().count(); ++i) entries << Ports().itemText(i);
        return entries;
    }
    void Choose(const QString& entry) {
        const int index = Ports().findText(entry);
        Ports().setCurrentIndex(index);
        emit Ports().activated(index);
    }

    RecordingStore store{TestAppName()};
    std::unique_ptr<CommPortOpener> opener = MakeSystemPortOpener();
    FakePicker picker;
    RecordingSink sink;
    std::unique_ptr<QtLoaderDlg> dialog;
};

// Longer than two polls.
constexpr int kPollWaitMs = 5000;

}  // namespace

class PortListTest : public QObject {
    Q_OBJECT

  private slots:
    void theLabelUnderTheListNamesTheDevice();
    void anEmptyListSaysWhatToDo();
    void theListFollowsDevicesThatComeAndGo();
};

void PortListTest::theLabelUnderTheListNamesTheDevice() {
    PseudoTerminal com1;
    PortListRig rig(Map({{"COM1", &com1}}));
    QtLoaderDlg& dlg = rig.Start();
    const QString line = "COM1 is " + QString::fromStdString(com1.Path());

    QLabel& info = rig.Info();
    const DialogUnits du(dlg.font());
    QCOMPARE(info.geometry(), du.Rect(5, 57, 257, 8));
    QVERIFY(info.isVisible());
    QCOMPARE(info.focusPolicy(), Qt::NoFocus);
    QCOMPARE(info.text(), line);
    QCOMPARE(rig.Ports().toolTip(), line);
    QCOMPARE(info.toolTip(), line);

    // It shares the row of the progress bar and gives way to it.
    dlg.Controls().progress->show();
    QVERIFY(!info.isVisible());
    dlg.Controls().progress->hide();
    QVERIFY(info.isVisible());
}

void PortListTest::anEmptyListSaysWhatToDo() {
    PortListRig rig{QString()};
    rig.Start();
    QVERIFY2(rig.Info().text().startsWith(QStringLiteral("No serial port found")),
             qPrintable(rig.Info().text()));
    QVERIFY(rig.Info().isVisible());
    const QString hint = rig.Ports().toolTip();
    QVERIFY2(hint.contains(QStringLiteral("Plug in")) && hint.contains(QStringLiteral("dialout")),
             qPrintable(hint));
    QCOMPARE(rig.Info().toolTip(), hint);
}

void PortListTest::theListFollowsDevicesThatComeAndGo() {
    PseudoTerminal com1, com2, com3;
    PortListRig rig(Map({{"COM1", &com1}, {"COM2", &com2}}));
    QtLoaderDlg& dlg = rig.Start();
    rig.Choose(QStringLiteral("COM2"));
    QVERIFY(dlg.Engine().PortReady());

    // COM1 goes, COM3 comes: the held COM2 stays selected and open.
    rig.Present(Map({{"COM2", &com2}, {"COM3", &com3}}));
    QTRY_COMPARE_WITH_TIMEOUT(rig.Entries(), QStringList({"COM2", "COM3"}), kPollWaitMs);
    QCOMPARE(rig.Ports().currentText(), QStringLiteral("COM2"));
    QVERIFY(dlg.Engine().PortReady());
    OpenFailure failure;
    QVERIFY(!rig.opener->Open(com2.Path(), failure));  // still ours
    QVERIFY(rig.opener->Open(com3.Path(), failure));   // probed and let go

    // COM2 goes: let go, nothing selected in its place, and the label says so.
    rig.Present(Map({{"COM3", &com3}}));
    QTRY_COMPARE_WITH_TIMEOUT(rig.Entries(), QStringList({"COM3"}), kPollWaitMs);
    QCOMPARE(rig.Ports().currentIndex(), -1);
    QVERIFY(!dlg.Engine().PortReady());
    QVERIFY(rig.Info().text().startsWith(QStringLiteral("COM2 went away")));
    QVERIFY(rig.opener->Open(com2.Path(), failure));
    QVERIFY(rig.sink.texts.empty());
}

KW_APP_TEST_MAIN(PortListTest)
#include "port_list_test.moc"
