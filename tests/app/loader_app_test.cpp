#include "app/loader_app.h"

#include <QPushButton>
#include <QTimer>

#include "app/app_name.h"
#include "app/dialog_template.h"
#include "app_test_support.h"

using namespace kw;
using namespace kw::test;

class LoaderAppTest : public QObject {
    Q_OBJECT

  private slots:
    void applicationNameIsTheProgramFileName_data();
    void applicationNameIsTheProgramFileName();
    void startUpRunsTheDialogAndSavesUnderTheProgramName();
};

void LoaderAppTest::applicationNameIsTheProgramFileName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("installed") << "/usr/bin/Kestrelwing"
                               << "Kestrelwing";
    QTest::newRow("copy under another name") << "/opt/kw/Loader2.exe"
                                             << "Loader2";
    QTest::newRow("only the last extension cut") << "/opt/my.loader.exe"
                                                 << "my.loader";
    QTest::newRow("dot in a folder name") << "/home/u/kw.d/Kestrelwing"
                                          << "Kestrelwing";
}

void LoaderAppTest::applicationNameIsTheProgramFileName() {
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(ApplicationNameFromPath(path), name);
}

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
    timer.start(10);

    QCOMPARE(CLoaderApp().InitInstance(), false);
    QCOMPARE(seen, QStringList{"Kestrelwing"});
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("loader_app_test"));

    // No port listed: port saved empty, the rate default, no folder yet.
    const QByteArray saved = ReadFile(ConfigFolder() + QStringLiteral("/loader_app_test.conf"));
    QVERIFY2(saved.contains("[Defaults]"), saved.constData());
    QVERIFY(saved.contains("Port=\n"));
    QVERIFY(saved.contains("Baud%20Rate=57600"));
    QVERIFY(saved.contains("Directory=\n"));
}

KW_APP_TEST_MAIN(LoaderAppTest)
#include "loader_app_test.moc"
