// The Linux dialog as a user reaches it: files dropped or named on the
// command line, --help and --version, the Help button, names and tooltips for
// assistive technology, and a whole session by keyboard alone.

#include <termios.h>

#include <QAccessible>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>

#include "app_test_support.h"
#include "dialog_test_rig.h"
#include "tests/support/pseudo_terminal.h"

using namespace kw;
using namespace kw::test;

namespace {

// Looks a control up by its template id and treats it as a line edit; the id must name a box,
// since the cast result is dereferenced unchecked.
QLineEdit& Edit(QtLoaderDlg& dlg, int id) {
    return *qobject_cast<QLineEdit*>(FindControl(dlg, id));
}

// Drops `urls` at the middle of `target` (a child of the dialog or the dialog
// itself); true when the drag was accepted.
bool DropOn(QWidget& target, const QList<QUrl>& urls) {
    // Both events point at this one mime object, which carries only the URL list.
    QMimeData data;
    data.setUrls(urls);
    // Centre in the target's own coordinates; for a 100 x 20 box this is (49, 9), since QRect's
    // right and bottom edges are 99 and 19.
    const QPointF at = QPointF(target.rect().center());
    // Climbs the parent chain to the first widget that takes drops, as a real drag would reach it;
    // a box that refuses drops hands them on to the dialog.
    QWidget* receiver = &target;
    while (receiver && !receiver->acceptDrops()) receiver = receiver->parentWidget();
    // Nothing up to the window accepts drops, so the drop counts as refused and no event is sent.
    if (!receiver) return false;
    // The point is mapped into the window's coordinates, while the events go to the receiver.
    const QPointF there = QPointF(target.mapTo(receiver->window(), at.toPoint()));
    // The drop is delivered only after the enter event is accepted, as in a real drag; a refused
    // enter ends the attempt.
    QDragEnterEvent enter(there.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(receiver, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(there, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(receiver, &drop);
    // The result is whatever the receiver's drop handler decided.
    return drop.isAccepted();
}

}  // namespace

// Qt Test runs each private slot as a test; a slot ending in _data supplies rows that QFETCH reads
// in the slot of the same name.
class DialogInputTest : public QObject {
    Q_OBJECT

  private slots:
    void droppedFilesGoToTheirBoxes_data();
    void droppedFilesGoToTheirBoxes();
    void startFilesFillTheBoxes();
    void programArguments_data();
    void programArguments();
    void helpButtonOpensTheGuide();
    void everyControlHasANameAndATooltip();
    void aWholeSessionByKeyboardAlone();
};

// Columns: the files dropped, the control id they land on, and the expected binary and config
// texts. Names starting with "typed" are compared as they stand; the others are joined to the
// temporary folder.
void DialogInputTest::droppedFilesGoToTheirBoxes_data() {
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<int>("onto");
    QTest::addColumn<QString>("binary");
    QTest::addColumn<QString>("config");
    // A dropped binary also brings game.cfg from its folder into the config box.
    QTest::newRow("binary on the binary box") << QStringList{"game.bin"} << IDC_BINARY << "game.bin"
                                              << "game.cfg";
    // Not inserted as URL text into the box it lands on.
    QTest::newRow("binary on the config box") << QStringList{"game.bin"} << IDC_CONFIG << "game.bin"
                                              << "game.cfg";
    // A config alone leaves the typed binary as it was and fills only the config box.
    QTest::newRow("config on the binary box")
        << QStringList{"other.cfg"} << IDC_BINARY << "typed.bin"
        << "other.cfg";
    // Files are sorted by kind whatever their order, and the dropped config wins over the game.cfg
    // companion.
    QTest::newRow("both on the port list")
        << QStringList{"other.cfg", "game.bin"} << IDC_PORT << "game.bin"
        << "other.cfg";
}

void DialogInputTest::droppedFilesGoToTheirBoxes() {
    QFETCH(QStringList, dropped);
    QFETCH(int, onto);
    QFETCH(QString, binary);
    QFETCH(QString, config);
    // All three files exist, so a companion lookup can find game.cfg.
    QTemporaryDir dir;
    for (const char* name : {"game.bin", "game.cfg", "other.cfg"})
        WriteFile(dir.filePath(QString::fromLatin1(name)), "x");
    // An empty port map, so no serial device is reachable.
    Rig rig{QString()};
    QtLoaderDlg& dlg = rig.Start();
    // Typed before the drop, so the config-only row can show that the binary box kept its text.
    Edit(dlg, IDC_BINARY).setText(QStringLiteral("typed.bin"));
    QList<QUrl> urls;
    for (const QString& name : dropped) urls << QUrl::fromLocalFile(dir.filePath(name));

    QVERIFY(DropOn(*FindControl(dlg, onto), urls));
    // Turns an expected name into the full text: "game.bin" becomes <dir>/game.bin, while
    // "typed.bin" stays as it is.
    auto in = [&](const QString& name) {
        return name.startsWith(QStringLiteral("typed")) ? name : dir.filePath(name);
    };
    QCOMPARE(Edit(dlg, IDC_BINARY).text(), in(binary));
    QCOMPARE(Edit(dlg, IDC_CONFIG).text(), in(config));
}

void DialogInputTest::startFilesFillTheBoxes() {
    QTemporaryDir dir;
    WriteFile(dir.filePath(QStringLiteral("game.bin")), "x");
    WriteFile(dir.filePath(QStringLiteral("game.cfg")), "x");
    Rig rig{QString()};
    // Built by hand rather than with Rig::Start, so SetStartFiles can run before OnInitDialog
    // fills the boxes.
    rig.dialog = std::make_unique<QtLoaderDlg>(rig.store, *rig.opener, rig.picker, rig.sink);
    // Only the binary is given; with an empty config, game.cfg is found next to it.
    rig.dialog->SetStartFiles(dir.filePath(QStringLiteral("game.bin")).toStdString(), "");
    rig.dialog->OnInitDialog();
    QCOMPARE(Edit(*rig.dialog, IDC_BINARY).text(), dir.filePath(QStringLiteral("game.bin")));
    QCOMPARE(Edit(*rig.dialog, IDC_CONFIG).text(), dir.filePath(QStringLiteral("game.cfg")));
    // Focus still starts in the binary box with both boxes filled.
    QCOMPARE(rig.dialog->focusWidget(), FindControl(*rig.dialog, IDC_BINARY));
}

// Runs the real program. Columns: the arguments, the exit status, a prefix that stdout must start
// with (empty means stdout must be empty) and a piece that stderr must contain.
void DialogInputTest::programArguments_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: Kestrelwing [BINARY [CONFIG]]\n"
                          << "";
    // --version is honoured even after a file name.
    QTest::newRow("version") << QStringList{"game.bin", "--version"} << 0
                             << "Kestrelwing " KW_VERSION "\n"
                             << "";
    // Status 2 for bad usage; the usage text follows the error line.
    QTest::newRow("unknown option") << QStringList{"--port", "COM1"} << 2 << ""
                                    << "Kestrelwing: unknown option --port\nUsage: ";
    // Only a binary and a config may be named; a third file is refused.
    QTest::newRow("three files") << QStringList{"a.bin", "a.cfg", "b.cfg"} << 2 << ""
                                 << "Kestrelwing: too many files";
}

void DialogInputTest::programArguments() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No serial devices for the child process either.
    environment.insert(QStringLiteral("KESTRELWING_PORTS"), QString());
    // --help and --version need no display: a window system that cannot
    // start would end the program before it printed anything.
    if (status == 0) {
        // Setting xcb here overrides the offscreen platform this test's own environment may pass
        // on.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(KW_DIALOG_PROGRAM), arguments);
    // A 20 s limit, so a hang fails the test instead of stalling the run.
    QVERIFY(program.waitForFinished(20000));
    // NormalExit rules out a crash, so the exit code can be compared.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    const QString stdOut = QString::fromUtf8(program.readAllStandardOutput());
    const QString stdErr = QString::fromUtf8(program.readAllStandardError());
    // The captured stdout is the failure message.
    QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.startsWith(out), qPrintable(stdOut));
    // An empty err column skips the stderr check.
    if (!err.isEmpty()) QVERIFY2(stdErr.contains(err), qPrintable(stdErr));
}

void DialogInputTest::helpButtonOpensTheGuide() {
    // Declared before the rig, so PATH is restored only after the dialog has been destroyed.
    FakeGuideOpener opener(0);
    Rig rig{QString()};
    QtLoaderDlg& dlg = rig.Start();
    QTest::mouseClick(FindControl(dlg, IDHELP), Qt::LeftButton);
    // Polled, because the note file appears only once the script has run.
    QTRY_VERIFY_WITH_TIMEOUT(opener.Opened().endsWith(QStringLiteral("/user-guide.html")), 5000);
    // The sink recorded no message texts.
    QVERIFY(rig.sink.texts.empty());
    // It fits the template: under the two "..." buttons, the dialog's size unchanged.
    QCOMPARE(FindControl(dlg, IDHELP)->x(), FindControl(dlg, IDC_BROWSE_BINARY)->x());
    QCOMPARE(FindControl(dlg, IDHELP)->size(), FindControl(dlg, IDC_BROWSE_BINARY)->size());
    QVERIFY(dlg.rect().contains(FindControl(dlg, IDHELP)->geometry()));
}

void DialogInputTest::everyControlHasANameAndATooltip() {
    Rig rig{QString()};
    QtLoaderDlg& dlg = rig.Start();
    const std::pair<int, const char*> names[] = {
        {IDC_BINARY, "Binary file name"},
        {IDC_BROWSE_BINARY, "Browse for binary file"},
        {IDC_CONFIG, "Config file name"},
        {IDC_BROWSE_CONFIG, "Browse for config file"},
        {IDC_PORT, "Port"},
        {IDC_BAUD, "Baud rate"},
        {IDOK, "Download"},
        {IDCANCEL, "Exit"},
        {IDHELP, "Help"},
        {IDC_PROGRESS, "Download progress"},
        {IDC_ANIMATE, "Busy"},
    };
    // An id missing from the dialog fails with the id number as the message.
    for (const auto& [id, name] : names) {
        QWidget* control = FindControl(dlg, id);
        QVERIFY2(control, qPrintable(QString::number(id)));
        QCOMPARE(control->accessibleName(), QString::fromLatin1(name));
        QVERIFY2(!control->toolTip().isEmpty(), name);
        // Checked through the accessibility interface as well, since that is what assistive
        // technology reads.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        QVERIFY(accessible);
        // A list too is named by what it is; its selected entry is its value.
        QCOMPARE(accessible->text(QAccessible::Name), QString::fromLatin1(name));
        if (auto* list = qobject_cast<QComboBox*>(control)) {
            QCOMPARE(accessible->role(), QAccessible::ComboBox);
            QCOMPARE(accessible->text(QAccessible::Value), list->currentText());
        }
    }
}

void DialogInputTest::aWholeSessionByKeyboardAlone() {
    QTemporaryDir dir;
    // 2048 identical bytes; the exact count is checked at the far end below.
    QByteArray image(2048, '\x3c');
    const QString rom = dir.filePath(QStringLiteral("game.rom"));
    WriteFile(rom, image);
    // Two ports, so moving down the port list has a second entry to land on.
    PseudoTerminal com1, com2;
    FakeGuideOpener opener(0);
    Rig rig(Map({{"COM1", &com1}, {"COM2", &com2}}));
    QtLoaderDlg& dlg = rig.Start();
    QSignalSpy finished(&dlg, &QtLoaderDlg::downloadFinished);
    // press always goes to the widget that has focus at that moment, so the test follows focus as
    // a user would.
    auto focused = [&] { return dlg.focusWidget(); };
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(focused(), key, modifiers);
    };

    QCOMPARE(focused(), FindControl(dlg, IDC_BINARY));
    QTest::keyClicks(focused(), rom);
    press(Qt::Key_Tab);
    QCOMPARE(focused(), FindControl(dlg, IDC_BROWSE_BINARY));
    press(Qt::Key_Space);  // the picker comes up; the fake cancels it
    // A single picker request shows that Space on the "..." button pressed it.
    QCOMPARE(rig.picker.requests.size(), std::size_t{1});
    // Two tabs: first the config box, then its "..." button.
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    QCOMPARE(focused(), FindControl(dlg, IDC_BROWSE_CONFIG));
    press(Qt::Key_Tab);
    QCOMPARE(focused(), FindControl(dlg, IDC_PORT));
    // Down moves from COM1 to COM2, and the dialog switches the port it holds at once.
    press(Qt::Key_Down);
    QCOMPARE(dlg.Engine().HeldPort(), std::string("COM2"));
    QVERIFY(dlg.Engine().PortReady());
    press(Qt::Key_Tab);
    // Up in the baud list moves from the default 57600 to 38400, which is applied to COM2 straight
    // away.
    press(Qt::Key_Up);
    termios line{};
    QCOMPARE(tcgetattr(com2.SlaveFd(), &line), 0);
    QCOMPARE(cfgetospeed(&line), speed_t(B38400));
    // Three tabs, from the baud list past Download and Exit to Help.
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    QCOMPARE(focused(), FindControl(dlg, IDHELP));
    press(Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(!opener.Opened().isEmpty(), 5000);

    // Back to the binary box; Enter downloads.
    for (int i = 0; i < 8; ++i) press(Qt::Key_Backtab);
    // Eight backtabs from Help: Exit, Download, baud, port, config "...", config box, binary
    // "...", binary box.
    QCOMPARE(focused(), FindControl(dlg, IDC_BINARY));
    // Reading starts before Return, and the reader is told to expect the image's 2048 bytes.
    com2.StartReading(static_cast<std::size_t>(image.size()));
    // Return in the binary box triggers the default Download button.
    press(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    // A first argument of true marks a download that completed.
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QTRY_COMPARE_WITH_TIMEOUT(com2.ReceivedCount(), std::size_t{2048}, 5000);
    QVERIFY(com2.StopReading() == image.toStdString());
    QVERIFY(dlg.Controls().status->text().startsWith(QStringLiteral("Sent 2048 bytes to COM2")));

    // With nothing running, Escape closes the dialog instead of cancelling.
    press(Qt::Key_Escape);
    QVERIFY(!dlg.isVisible());
    QVERIFY(rig.sink.texts.empty());
}

KW_APP_TEST_MAIN(DialogInputTest)
#include "dialog_input_test.moc"
