/*
 * Runs the application start-up end to end. A timer waits for the modal dialog to show, notes its
 * title and clicks Exit, after which InitInstance returns false. The test then checks that the
 * application name is the test executable's and that the settings file written under that name
 * holds the defaults.
 */
#include "app/qt/loader_app.h"

#include <QPushButton>
#include <QTimer>

#include "app/qt/dialog_template.h"
#include "app_test_support.h"

using namespace kw;
using namespace kw::test;

class LoaderAppTest : public QObject {
    Q_OBJECT

  private slots:
    void startUpRunsTheDialogAndSavesUnderTheProgramName();
};

void LoaderAppTest::startUpRunsTheDialogAndSavesUnderTheProgramName() {
    // Leave the modal dialog as the user would, once it is up.
    QStringList seen;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible()) return;
        seen << dialog->windowTitle();
        timer.stop();
        QTest::mouseClick(FindControl(*dialog, IDCANCEL), Qt::LeftButton);
    });
    // Polled every 10 ms, because InitInstance does not return until the click closes the dialog.
    timer.start(10);

    QCOMPARE(CLoaderApp().InitInstance(), false);
    QCOMPARE(seen, QStringList{"Kestrelwing"});
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("loader_app_test"));

    // No port listed: port saved empty, the rate default, no folder yet.
    const QByteArray saved = ReadFile(ConfigFolder() + QStringLiteral("/loader_app_test.conf"));
    QVERIFY2(saved.contains("[Defaults]"), saved.constData());
    QVERIFY(saved.contains("Port=\n"));
    // QSettings stores the space in "Baud Rate" percent-encoded in the key.
    QVERIFY(saved.contains("Baud%20Rate=57600"));
    QVERIFY(saved.contains("Directory=\n"));
}

KW_APP_TEST_MAIN(LoaderAppTest)
#include "loader_app_test.moc"
