// A signal ends the Linux dialog as Exit does: a running download is
// cancelled, and the port is put back before the program goes.
#include "app/qt/end_on_signal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "app/qt/anim_ctrl.h"
#include "app/qt/qt_loader_dlg.h"
#include "app_test_support.h"
#include "dialog_test_rig.h"
#include "serial/posix/port_lock.h"
#include "tests/support/pseudo_terminal.h"

using namespace kw;
using namespace kw::test;

namespace {

// Also false when tcgetattr fails, so a descriptor that cannot be read never counts as unchanged.
bool SameTermios(int fd, const termios& before) {
    termios now{};
    return tcgetattr(fd, &now) == 0 && SameSettings(now, before);
}

// Whether some other open file holds the device's flock (the dialog's port).
bool Held(const std::string& device) {
    // Opened without blocking and without becoming the controlling terminal; a failed open counts
    // as held, so a device that cannot be reached never passes as free.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return true;
    // A non-blocking exclusive flock fails at once if any other open file holds the lock.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// TIOCGEXCL reports whether exclusive mode is still set on the terminal; a failed ioctl counts as
// not exclusive.
bool LeftExclusive(int fd) {
    int exclusive = 0;
    return ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
}

}  // namespace

class EndOnSignalTest : public QObject {
    Q_OBJECT

  private slots:
    void aSignalDuringADownloadCancelsThenEnds();
    void theProgramPutsThePortBack_data();
    void theProgramPutsThePortBack();
};

void EndOnSignalTest::aSignalDuringADownloadCancelsThenEnds() {
    QTemporaryDir dir;
    const QString rom = dir.filePath(QStringLiteral("game.rom"));
    // 120000 bytes, and with the far end held the send is still running when the signals arrive.
    WriteFile(rom, QByteArray(120000, '\x5A'));
    PseudoTerminal com1;
    termios before{};
    QVERIFY(tcgetattr(com1.SlaveFd(), &before) == 0);
    Rig rig(Map({{"COM1", &com1}}));
    QtLoaderDlg& dlg = rig.Start();
    // 1000 is the binary box; 1 below is Download.
    qobject_cast<QLineEdit*>(FindControl(dlg, 1000))->setText(rom);
    QSignalSpy frames(dlg.Controls().animate, &CAnimateCtrl::frameChanged);
    // The handler ignores the signal number and asks the dialog to end.
    EndOnSignal ender([&](int) { dlg.EndSoon(); });

    com1.Hold();  // the sender blocks
    com1.StartReading(120000);
    QTest::mouseClick(FindControl(dlg, 1), Qt::LeftButton);
    // At least one animation frame shows the download is under way before the signals are raised.
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 1, 5000);
    ::raise(SIGTERM);
    ::raise(SIGTERM);  // a second one changes nothing

    // The dialog hides within 5 s even though the send is blocked.
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isVisible(), 5000);
    QCOMPARE(EndOnSignal::Received(), SIGTERM);
    QVERIFY(dlg.Logic().LastResult().cancelled);
    // Exactly one message, despite the two signals.
    QCOMPARE(rig.sink.texts, std::vector<std::string>{"Download cancelled!"});
    // Destroying the dialog lets the port go, so the termios and lock checks must come after it.
    rig.dialog.reset();
    // Fewer bytes than the whole image arrived.
    QVERIFY(com1.StopReading().size() < 120000);
    QVERIFY(SameTermios(com1.SlaveFd(), before));
    QVERIFY(!Held(com1.Path()));
}

void EndOnSignalTest::theProgramPutsThePortBack_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGQUIT") << SIGQUIT;
}

// The dialog holds its port from start-up on: a signal while it waits for
// the user must leave the port as found, unlocked and not exclusive.
void EndOnSignalTest::theProgramPutsThePortBack() {
    QFETCH(int, signal);
    QTemporaryDir config;
    PseudoTerminal com1;
    termios before{};
    QVERIFY(tcgetattr(com1.SlaveFd(), &before) == 0);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KESTRELWING_PORTS"),
                       QStringLiteral("COM1=") + QString::fromStdString(com1.Path()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A fresh config folder for the child process.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(KW_DIALOG_PROGRAM), QStringList{});
    QVERIFY(program.waitForStarted(10000));
    // Waits until the program holds COM1's flock, so start-up has taken the port before the signal
    // is sent.
    QTRY_VERIFY_WITH_TIMEOUT(Held(com1.Path()), 10000);

    ::kill(static_cast<pid_t>(program.processId()), signal);

    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // 128 plus the signal number, such as 143 for SIGTERM (15), reported as a normal exit: the
    // program handled the signal and exited by itself.
    QCOMPARE(program.exitCode(), 128 + signal);
    QVERIFY(SameTermios(com1.SlaveFd(), before));
    QVERIFY(!Held(com1.Path()));
    QVERIFY(!LeftExclusive(com1.SlaveFd()));
    // The lock file name is derived from the canonical device path; no such file may remain in
    // either lock folder.
    const std::string lock = posix::LockFileName(std::filesystem::canonical(com1.Path()).string());
    QVERIFY(!std::filesystem::exists(std::filesystem::path("/run/lock") / lock));
    QVERIFY(!std::filesystem::exists(std::filesystem::path("/var/lock") / lock));
}

QTEST_MAIN(EndOnSignalTest)
#include "end_on_signal_test.moc"
