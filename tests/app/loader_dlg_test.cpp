/*
 * Drives the dialog through the rig, with pseudo-terminals as its ports. The tests cover the
 * control layout against the template in dialog units, the first-run port list, what is saved on
 * leaving, each control reaching the logic, a full download checked byte for byte and step by
 * step, cancelling by each route, and F1. ForeignSettings, Settings and SameLine let a test see
 * the line settings the dialog applies and prove that they are restored. MakeRom gives image
 * content that is the same on every run.
 */
#include <termios.h>

#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUrl>

#include "app/qt/anim_ctrl.h"
#include "app/qt/dialog_units.h"
#include "app/qt/qt_loader_dlg.h"
#include "app_test_support.h"
#include "dialog_test_rig.h"
#include "serial/comm_port.h"
#include "tests/support/pseudo_terminal.h"

using namespace kw;
using namespace kw::test;

namespace {

// Line settings a port has before the program touches it: 9600 baud, two
// stop bits, output post-processing on (a pseudo-terminal keeps these; it
// forces 8 bits without parity).
termios ForeignSettings(int fd) {
    // Starts from the current settings so every other flag is kept; tcsetattr applies the change
    // at once, and the returned copy is the baseline for later comparison.
    termios t{};
    tcgetattr(fd, &t);
    t.c_cflag |= CSTOPB;
    t.c_oflag |= OPOST;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    tcsetattr(fd, TCSANOW, &t);
    return t;
}

termios Settings(int fd) {
    termios t{};
    tcgetattr(fd, &t);
    return t;
}

// Compares the control, output and input flags and the output speed only; local flags, control
// characters and input speed are left out of the check.
bool SameLine(const termios& a, const termios& b) {
    return a.c_cflag == b.c_cflag && a.c_oflag == b.c_oflag && a.c_iflag == b.c_iflag &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

// A ROM image file of `size` random bytes (sent unchanged).
QString MakeRom(const QTemporaryDir& dir, int size, QByteArray& bytes) {
    bytes.resize(size);
    // Fixed seed 42 gives the same bytes on every run, so a mismatch can be reproduced.
    QRandomGenerator generator(42);
    for (char& b : bytes) b = static_cast<char>(generator.bounded(256));
    const QString path = dir.filePath(QStringLiteral("game.rom"));
    WriteFile(path, bytes);
    return path;
}

constexpr int kLargeImage = 120000;  // more than a pseudo-terminal buffers (~64K)

}  // namespace

class LoaderDlgTest : public QObject {
    Q_OBJECT

  private slots:
    void controlsFollowTheTemplate();
    void firstRunListsFreePortsAndOpensTheFirst();
    void leavingSavesPortRateAndFolder_data();
    void leavingSavesPortRateAndFolder();
    void eachActionReachesTheLogic();
    void downloadArrivesByteExact();
    void cancelKeepsTheDialogOpen_data();
    void cancelKeepsTheDialogOpen();
    void f1OpensTheUserGuide();
};

void LoaderDlgTest::controlsFollowTheTemplate() {
    Rig rig{QString()};
    QtLoaderDlg& dlg = rig.Start();
    // Converts template units to pixels for the dialog's font, so the expectations hold at any
    // font size.
    const DialogUnits du(dlg.font());
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Kestrelwing"));
    // 316 x 69 units; with the minimum equal to the maximum, the dialog cannot be resized.
    QCOMPARE(dlg.minimumSize(), QSize(du.X(316), du.Y(69)));
    QCOMPARE(dlg.maximumSize(), dlg.minimumSize());
    QVERIFY(!(dlg.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

    struct Expected {
        int id;
        const char* kind;
        const char* text;
        QRect rect;  // dialog units; combo heights are their closed height
        bool visible;
    };
    // Ids as used across these tests: 1000 binary box, 1002 its "...", 1003 config box, 1004 its
    // "...", 1001 port, 1006 baud, 1 Download, 2 Exit, 1007 progress bar, 1005 animation.
    const Expected controls[] = {
        {1000, "QLineEdit", "", {64, 5, 170, 14}, true},
        {1002, "QPushButton", "...", {240, 5, 15, 14}, true},
        {1003, "QLineEdit", "", {64, 22, 170, 14}, true},
        {1004, "QPushButton", "...", {240, 22, 15, 14}, true},
        {1001, "QComboBox", "", {64, 39, 57, 14}, true},
        {1006, "QComboBox", "57600", {177, 39, 57, 14}, true},
        {1, "QPushButton", "Download", {262, 5, 50, 14}, true},
        {2, "QPushButton", "Exit", {262, 22, 50, 14}, true},
        {1007, "QProgressBar", "", {5, 57, 257, 7}, false},
        {1005, "kw::CAnimateCtrl", "", {278, 44, 0, 0}, false},
    };
    // Position and size are checked separately; a zero width skips the size check, which is what
    // the animation control needs, since it sizes itself.
    for (const Expected& e : controls) {
        QWidget* w = FindControl(dlg, e.id);
        QVERIFY2(w, qPrintable(QString::number(e.id)));
        QVERIFY2(w->inherits(e.kind), qPrintable(QString::number(e.id)));
        QCOMPARE(w->isVisible(), e.visible);
        // Only the top-left corner of the converted rectangle is used here, because the size is
        // checked on its own below.
        QCOMPARE(w->pos(), du.Rect(e.rect.x(), e.rect.y(), 0, 0).topLeft());
        if (e.rect.width() > 0)
            QCOMPARE(w->size(), du.Rect(0, 0, e.rect.width(), e.rect.height()).size());
        if (auto* button = qobject_cast<QPushButton*>(w)) QCOMPARE(button->text(), e.text);
        if (auto* combo = qobject_cast<QComboBox*>(w)) QCOMPARE(combo->currentText(), e.text);
    }
    // The clip sizes its control to one 32 x 32 frame.
    QCOMPARE(FindControl(dlg, 1005)->size(), QSize(32, 32));
    QCOMPARE(dlg.Controls().animate->FrameCount(), 8);
    // Default button, so Enter in any box means Download.
    QVERIFY(dlg.Controls().ok->isDefault());

    QStringList rates;
    for (int i = 0; i < rig.Combo(1006).count(); ++i) rates << rig.Combo(1006).itemText(i);
    QCOMPARE(rates, QStringList({"2400", "4800", "9600", "14400", "19200", "38400", "57600"}));

    // Tab order is template order; focus starts in the binary name.
    QCOMPARE(dlg.focusWidget(), FindControl(dlg, 1000));
    QStringList order;
    QWidget* w = FindControl(dlg, 1000);
    // Walks the focus chain from the binary box, skipping widgets without tab focus, until eight
    // stops are collected; object names are the ids as text.
    for (int i = 0; i < 8; ++i, w = w->nextInFocusChain()) {
        while (!(w->focusPolicy() & Qt::TabFocus)) w = w->nextInFocusChain();
        order << w->objectName();
    }
    QCOMPARE(order, QStringList({"1000", "1002", "1003", "1004", "1001", "1006", "1", "2"}));
}

void LoaderDlgTest::firstRunListsFreePortsAndOpensTheFirst() {
    PseudoTerminal com2, com3, com5;
    OpenFailure failure;
    auto opener = MakeSystemPortOpener();
    // Another program's hold on COM3.
    auto held = opener->Open(com3.Path(), failure);
    QVERIFY(held);
    Rig rig(Map({{"COM2", &com2}, {"COM3", &com3}, {"COM5", &com5}}));
    QtLoaderDlg& dlg = rig.Start();

    QStringList ports;
    for (int i = 0; i < rig.Combo(1001).count(); ++i) ports << rig.Combo(1001).itemText(i);
    // COM3 is missing: only ports that could be opened are listed, in the order they were mapped.
    QCOMPARE(ports, QStringList({"COM2", "COM5"}));
    QCOMPARE(rig.Combo(1001).currentText(), QStringLiteral("COM2"));
    QCOMPARE(rig.Combo(1006).currentText(), QStringLiteral("57600"));
    QVERIFY(dlg.Engine().PortReady());
    QCOMPARE(dlg.Engine().HeldPort(), std::string("COM2"));
    // The first port is set to the default 57600 straight away.
    QCOMPARE(cfgetospeed(&static_cast<const termios&>(Settings(com2.SlaveFd()))), speed_t(B57600));
    QVERIFY(rig.sink.texts.empty());
}

void LoaderDlgTest::leavingSavesPortRateAndFolder_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Exit") << "Exit";
    QTest::newRow("Esc") << "Esc";
    QTest::newRow("close box") << "close box";
}

void LoaderDlgTest::leavingSavesPortRateAndFolder() {
    QFETCH(QString, how);
    PseudoTerminal com1;
    // Non-default settings go on first, so restoring them on release can be told apart from the
    // dialog's own settings.
    const termios before = ForeignSettings(com1.SlaveFd());
    Rig rig(Map({{"COM1", &com1}}));
    // Written through the underlying store, so this write stays out of the recording log while the
    // dialog's read of it shows up.
    rig.store.Store().WriteString("Defaults", "Directory", "/srv/roms");
    QtLoaderDlg& dlg = rig.Start();
    // Choose emits activated as a user's pick would, not just a current-index change.
    rig.Choose(1006, "9600");

    if (how == "Exit") {
        QTest::mouseClick(FindControl(dlg, 2), Qt::LeftButton);
    } else if (how == "Esc") {
        QTest::keyClick(dlg.focusWidget(), Qt::Key_Escape);
    } else {
        // close() goes through the same close event as the title-bar close box.
        dlg.close();
    }
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    // Destroyed before checking, so the port is released and anything done on destruction has
    // already happened.
    rig.dialog.reset();

    // Three reads at start-up, then three writes on leaving; the folder is written back unchanged.
    QCOMPARE(rig.store.DefaultsTraffic(),
             QStringList({"R Defaults/Directory", "R Defaults/Port", "R Defaults/Baud Rate",
                          "W Defaults/Port=COM1", "W Defaults/Baud Rate=9600",
                          "W Defaults/Directory=/srv/roms"}));
    QCOMPARE(rig.store.Store().ReadString("Defaults", "Baud Rate"), std::string("9600"));
    // The port got its own settings back when it was let go.
    QVERIFY(SameLine(Settings(com1.SlaveFd()), before));
}

void LoaderDlgTest::eachActionReachesTheLogic() {
    PseudoTerminal com1, com2;
    Rig rig(Map({{"COM1", &com1}, {"COM2", &com2}}));
    QtLoaderDlg& dlg = rig.Start();

    QTest::mouseClick(FindControl(dlg, IDC_BROWSE_BINARY), Qt::LeftButton);
    QTest::mouseClick(FindControl(dlg, IDC_BROWSE_CONFIG), Qt::LeftButton);
    // The two default extensions tell the binary request from the config request.
    QCOMPARE(rig.picker.requests.size(), std::size_t{2});
    QCOMPARE(rig.picker.requests[0].defaultExtension, std::string("bin"));
    QCOMPARE(rig.picker.requests[1].defaultExtension, std::string("cfg"));

    rig.Choose(IDC_PORT, "COM2");
    QCOMPARE(dlg.Engine().HeldPort(), std::string("COM2"));
    rig.Choose(IDC_BAUD, "19200");
    // Changing the rate keeps the same port held and sets it in place to 19200 on COM2.
    QCOMPARE(dlg.Engine().HeldPort(), std::string("COM2"));
    QCOMPARE(cfgetospeed(&static_cast<const termios&>(Settings(com2.SlaveFd()))), speed_t(B19200));

    // Enter in a box is "Download": with no binary named it is refused.
    FindControl(dlg, IDC_CONFIG)->setFocus();
    QTest::keyClick(FindControl(dlg, IDC_CONFIG), Qt::Key_Return);
    QCOMPARE(rig.sink.texts, std::vector<std::string>{"You must specify a binary to download!"});
    // After the refusal, focus is moved to the binary box.
    QCOMPARE(dlg.focusWidget(), FindControl(dlg, IDC_BINARY));
    QVERIFY(!dlg.IsDownloading());

    // A binary typed into its box brings its companion on leaving the box.
    QTemporaryDir dir;
    // Empty files are enough; only their existence matters.
    for (const char* name : {"game.bin", "game.cfg"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    auto* binary = qobject_cast<QLineEdit*>(FindControl(dlg, IDC_BINARY));
    auto* config = qobject_cast<QLineEdit*>(FindControl(dlg, IDC_CONFIG));
    // Cleared, so a config name can only come from the typed binary.
    config->clear();
    QTest::keyClicks(binary, dir.filePath(QStringLiteral("game.bin")));
    QTest::keyClick(binary, Qt::Key_Tab);
    QCOMPARE(dlg.focusWidget(), FindControl(dlg, IDC_BROWSE_BINARY));
    QCOMPARE(config->text(), dir.filePath(QStringLiteral("game.cfg")));
}

void LoaderDlgTest::downloadArrivesByteExact() {
    QTemporaryDir dir;
    QByteArray image;
    const QString rom = MakeRom(dir, kLargeImage, image);
    PseudoTerminal com1;
    Rig rig(Map({{"COM1", &com1}}));
    QtLoaderDlg& dlg = rig.Start();
    qobject_cast<QLineEdit*>(FindControl(dlg, 1000))->setText(rom);
    auto* bar = qobject_cast<QProgressBar*>(FindControl(dlg, 1007));
    QSignalSpy steps(bar, &QProgressBar::valueChanged);
    QSignalSpy frames(dlg.Controls().animate, &CAnimateCtrl::frameChanged);
    QSignalSpy finished(&dlg, &QtLoaderDlg::downloadFinished);

    // The cartridge takes nothing at first: the sender blocks, the dialog must not.
    com1.Hold();
    com1.StartReading(static_cast<std::size_t>(image.size()));
    QTest::mouseClick(FindControl(dlg, 1), Qt::LeftButton);
    // True right after the click, even though the far end accepts nothing yet.
    QVERIFY(dlg.IsDownloading());
    // Two animation frames show the event loop still running while the sender is blocked.
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 2, 5000);
    QVERIFY(bar->isVisible());
    QVERIFY(FindControl(dlg, 1005)->isVisible());
    // Busy: "Download" can't be pressed again, "Exit" cancels; the row counts.
    QVERIFY(!dlg.Controls().ok->isEnabled());
    QCOMPARE(dlg.Controls().cancel->text(), QStringLiteral("Cancel"));
    // Progress text: percentage, done/total KiB, rate and time left; 120000 / 1024 = 117.1875,
    // shown as 117.2.
    QVERIFY2(
        QRegularExpression(QStringLiteral(R"(^ *\d+%  [\d.]+/117\.2 KiB  [\d.]+ KiB/s  .* left$)"))
            .match(bar->text())
            .hasMatch(),
        qPrintable(bar->text()));
    // Lets the bytes flow from here on.
    com1.Release();

    // The send keeps to the line: 120000 bytes at 57600 baud take 20.8 s.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 40000);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    // finished can come before the reader has taken every byte, so a second wait follows.
    QTRY_COMPARE_WITH_TIMEOUT(com1.ReceivedCount(), static_cast<std::size_t>(image.size()), 5000);
    QVERIFY(com1.StopReading() == image.toStdString());

    // One step per 1024 bytes, from 0 to the block count.
    const int blocks = (kLargeImage + 1023) / 1024;
    // (120000 + 1023) / 1024 = 118 blocks: 117 full ones of 1024 bytes and a last one of 192
    // bytes.
    QCOMPARE(bar->maximum(), blocks);
    // 119 signals, with values 0 through 118, each once and in order.
    QCOMPARE(steps.count(), blocks + 1);
    for (int i = 0; i <= blocks; ++i) QCOMPARE(steps.at(i).at(0).toInt(), i);

    // No box; the row says what happened, the bar left full.
    QVERIFY(rig.sink.texts.empty());
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->value(), blocks);
    // The finish text names the port and its device path, as in "Sent 120000 bytes to COM1
    // (/dev/pts/N) in 20.9 s".
    const QString sent = QStringLiteral("Sent 120000 bytes to COM1 (%1) in ")
                             .arg(QString::fromStdString(com1.Path()));
    QVERIFY2(bar->text().startsWith(sent) && bar->text().endsWith(QStringLiteral(" s")),
             qPrintable(bar->text()));
    QVERIFY(dlg.Controls().ok->isEnabled());
    QCOMPARE(dlg.Controls().cancel->text(), QStringLiteral("Exit"));
    QVERIFY(FindControl(dlg, 1005)->isHidden());
    QVERIFY(!dlg.Controls().animate->IsPlaying());
    QVERIFY(dlg.isVisible());
    // The port is still held and ready after the download.
    QVERIFY(dlg.Engine().PortReady());

    // The next action clears the row.
    QTest::mouseClick(FindControl(dlg, IDC_BROWSE_CONFIG), Qt::LeftButton);
    QVERIFY(bar->isHidden());
}

void LoaderDlgTest::cancelKeepsTheDialogOpen_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Esc") << "Esc";
    QTest::newRow("Exit") << "Exit";
    QTest::newRow("close box") << "close box";
}

void LoaderDlgTest::cancelKeepsTheDialogOpen() {
    QFETCH(QString, how);
    QTemporaryDir dir;
    QByteArray image;
    const QString rom = MakeRom(dir, kLargeImage, image);
    PseudoTerminal com1;
    Rig rig(Map({{"COM1", &com1}}));
    QtLoaderDlg& dlg = rig.Start();
    auto* binary = qobject_cast<QLineEdit*>(FindControl(dlg, 1000));
    binary->setText(rom);
    QSignalSpy frames(dlg.Controls().animate, &CAnimateCtrl::frameChanged);
    QSignalSpy finished(&dlg, &QtLoaderDlg::downloadFinished);

    com1.Hold();
    com1.StartReading(static_cast<std::size_t>(image.size()));
    // Return in the binary box starts the download as Download would.
    QTest::keyClick(binary, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 1, 5000);

    // Other input is ignored while the download runs, and looks so.
    for (const int id :
         {IDC_BINARY, IDC_BROWSE_BINARY, IDC_CONFIG, IDC_BROWSE_CONFIG, IDC_PORT, IDC_BAUD, IDOK})
        QVERIFY2(!FindControl(dlg, id)->isEnabled(), qPrintable(QString::number(id)));
    QVERIFY(FindControl(dlg, IDCANCEL)->isEnabled());
    // Typing and clicking "..." must do nothing: the text stays the ROM path and no picker request
    // appears.
    QTest::keyClicks(binary, "xyz");
    QTest::mouseClick(FindControl(dlg, 1002), Qt::LeftButton);
    QCOMPARE(binary->text(), rom);
    QVERIFY(rig.picker.requests.empty());

    if (how == "Esc") {
        QTest::keyClick(binary, Qt::Key_Escape);
    } else if (how == "Exit") {
        QTest::mouseClick(FindControl(dlg, 2), Qt::LeftButton);
    } else {
        dlg.close();
    }
    // The far end is released only after the cancel, so the download cannot complete before it.
    com1.Release();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    // false marks a download that did not complete.
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QVERIFY(dlg.Logic().LastResult().cancelled);
    QCOMPARE(rig.sink.texts, std::vector<std::string>{"Download cancelled!"});
    // The sink reports that it was called on the UI thread.
    QVERIFY(rig.sink.onUiThread);
    QVERIFY(dlg.isVisible());
    auto* bar = qobject_cast<QProgressBar*>(FindControl(dlg, 1007));
    QVERIFY(bar->isVisible());
    QVERIFY2(bar->text().startsWith(QStringLiteral("Download cancelled after ")),
             qPrintable(bar->text()));
    QCOMPARE(dlg.Controls().cancel->text(), QStringLiteral("Exit"));
    QVERIFY(com1.StopReading().size() < static_cast<std::size_t>(image.size()));

    // Input works again afterwards: Enter, wherever the cancel left the
    // focus, downloads again rather than ending the program.
    for (const int id : {IDC_BINARY, IDC_CONFIG, IDC_PORT, IDOK})
        QVERIFY2(FindControl(dlg, id)->isEnabled(), qPrintable(QString::number(id)));
    // Return goes to whatever widget holds focus after the cancel.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(dlg.isVisible());
    QVERIFY(dlg.IsDownloading());
    // Escape cancels the second download rather than closing the dialog.
    QTest::keyClick(binary, Qt::Key_Escape);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 10000);
    QTest::keyClicks(binary, "x");
    QCOMPARE(binary->text(), rom + 'x');
    // And the dialog still ends normally.
    QTest::keyClick(binary, Qt::Key_Escape);
    QVERIFY(!dlg.isVisible());
}

void LoaderDlgTest::f1OpensTheUserGuide() {
    UrlRecorder recorder;
    // Sends file: URLs to the recorder's open slot instead of the desktop, so nothing is launched.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    Rig rig{QString()};
    QtLoaderDlg& dlg = rig.Start();
    QTest::keyClick(dlg.focusWidget(), Qt::Key_F1);
    // Unset before the checks, since a failing QCOMPARE returns early and would leave the handler
    // installed.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(recorder.urls.size(), 1);
    QVERIFY(recorder.urls.first().isLocalFile());
    QVERIFY(recorder.urls.first().toLocalFile().endsWith(QStringLiteral("/user-guide.html")));
    // The guide must exist on disk, not just have the right name.
    QVERIFY(QFileInfo::exists(recorder.urls.first().toLocalFile()));
}

KW_APP_TEST_MAIN(LoaderDlgTest)
#include "loader_dlg_test.moc"
