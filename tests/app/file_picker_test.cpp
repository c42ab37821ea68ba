#include "app/file_picker.h"

#include <QLineEdit>
#include <QRegularExpression>

#include "app/dialog_template.h"
#include "app/loader_dlg.h"
#include "app_test_support.h"
#include "serial/comm_port.h"

using namespace kw;
using namespace kw::test;

namespace {

bool AnyMatches(const QStringList& patterns, const QString& name) {
    for (const QString& pattern : patterns) {
        if (QRegularExpression::fromWildcard(pattern, Qt::CaseSensitive).match(name).hasMatch()) {
            return true;
        }
    }
    return false;
}

// A dialog without ports whose pickers answer from a script.
struct PickRig {
    PickRig() : dialog(store, *opener, picker, sink) { dialog.OnInitDialog(); }
    QString Text(int id) { return qobject_cast<QLineEdit*>(FindControl(dialog, id))->text(); }
    void SetText(int id, const QString& text) {
        qobject_cast<QLineEdit*>(FindControl(dialog, id))->setText(text);
    }

    RecordingStore store{TestAppName()};
    std::unique_ptr<CommPortOpener> opener = MakeSystemPortOpener();
    FakePicker picker;
    RecordingSink sink;
    CLoaderDlg dialog;
};

}  // namespace

class FilePickerTest : public QObject {
    Q_OBJECT

  private slots:
    void filtersMatchExtensionsInAnyCase();
    void binaryPickFillsOrClearsTheCompanion_data();
    void binaryPickFillsOrClearsTheCompanion();
    void bothPickersShareTheRememberedFolder();
    void fileInTheRootFolderRemembersTheRoot();
    void cancelledPickChangesNothing();
    void rememberedFolderOutlivesTheDialog();
};

void FilePickerTest::filtersMatchExtensionsInAnyCase() {
    const PickerRequest binary = BinaryPickerRequest(QString());
    QCOMPARE(binary.description, QStringLiteral("Binary Files (*.bin) (*.rom) (*.itv)"));
    QCOMPARE(binary.defaultSuffix, QStringLiteral("bin"));
    for (const char* name : {"game.bin", "GAME.BIN", "x.Rom", "a.b.ItV"}) {
        QVERIFY2(AnyMatches(binary.patterns, QString::fromLatin1(name)), name);
    }
    for (const char* name : {"game.bi", "game.binx", "game.cfg", "bin"}) {
        QVERIFY2(!AnyMatches(binary.patterns, QString::fromLatin1(name)), name);
    }
    const PickerRequest config = ConfigPickerRequest(QStringLiteral("/roms"));
    QCOMPARE(config.description, QStringLiteral("Config Files (*.cfg)"));
    QCOMPARE(config.defaultSuffix, QStringLiteral("cfg"));
    QCOMPARE(config.initialFolder, QStringLiteral("/roms"));
    QVERIFY(AnyMatches(config.patterns, QStringLiteral("GAME.Cfg")));
    QVERIFY(!AnyMatches(config.patterns, QStringLiteral("game.bin")));
}

void FilePickerTest::binaryPickFillsOrClearsTheCompanion_data() {
    QTest::addColumn<QStringList>("existing");  // files in the folder
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("config");  // expected, relative to the folder
    QTest::newRow("companion exists") << QStringList{"game.bin", "game.cfg"} << "game.bin"
                                      << "game.cfg";
    QTest::newRow("no companion clears a typed name") << QStringList{"game.itv"} << "game.itv"
                                                      << "";
    QTest::newRow("rom image never has one") << QStringList{"game.Rom", "game.cfg"} << "game.Rom"
                                             << "";
    QTest::newRow("only the last extension replaced")
        << QStringList{"old.rev.bin", "old.rev.cfg", "old.cfg"} << "old.rev.bin"
        << "old.rev.cfg";
    QTest::newRow("extension case kept") << QStringList{"GAME.BIN", "GAME.cfg"} << "GAME.BIN"
                                         << "GAME.cfg";
}

void FilePickerTest::binaryPickFillsOrClearsTheCompanion() {
    QFETCH(QStringList, existing);
    QFETCH(QString, picked);
    QFETCH(QString, config);
    QTemporaryDir dir;
    for (const QString& name : existing) WriteFile(dir.filePath(name), "x");
    PickRig rig;
    rig.SetText(IDC_CONFIG, QStringLiteral("typed.cfg"));
    rig.picker.answers = {dir.filePath(picked)};

    rig.dialog.OnBrowseBinary();
    QCOMPARE(rig.Text(IDC_BINARY), dir.filePath(picked));
    QCOMPARE(rig.Text(IDC_CONFIG), config.isEmpty() ? QString() : dir.filePath(config));
    QCOMPARE(rig.dialog.Directory(), dir.path());
}

void FilePickerTest::bothPickersShareTheRememberedFolder() {
    PickRig rig;
    rig.picker.answers = {QStringLiteral("/roms/a/game.bin"), QStringLiteral("/maps/b/game.cfg"),
                          QStringLiteral("/roms/c/next.bin")};
    rig.dialog.OnBrowseBinary();
    rig.SetText(IDC_BINARY, QStringLiteral("typed.bin"));
    rig.dialog.OnBrowseConfig();
    // A configuration pick keeps the binary name, typed or not.
    QCOMPARE(rig.Text(IDC_BINARY), QStringLiteral("typed.bin"));
    QCOMPARE(rig.Text(IDC_CONFIG), QStringLiteral("/maps/b/game.cfg"));
    rig.dialog.OnBrowseBinary();

    QCOMPARE(rig.picker.requests.size(), std::size_t{3});
    QCOMPARE(rig.picker.requests[0].initialFolder, QString());
    QCOMPARE(rig.picker.requests[1].initialFolder, QStringLiteral("/roms/a"));
    QCOMPARE(rig.picker.requests[1].description, QStringLiteral("Config Files (*.cfg)"));
    QCOMPARE(rig.picker.requests[2].initialFolder, QStringLiteral("/maps/b"));
    QCOMPARE(rig.dialog.Directory(), QStringLiteral("/roms/c"));
}

void FilePickerTest::fileInTheRootFolderRemembersTheRoot() {
    PickRig rig;
    rig.picker.answers = {QStringLiteral("/game.bin")};
    rig.dialog.OnBrowseBinary();
    QCOMPARE(rig.dialog.Directory(), QStringLiteral("/"));
    rig.dialog.OnBrowseConfig();
    QCOMPARE(rig.picker.requests.back().initialFolder, QStringLiteral("/"));
}

void FilePickerTest::cancelledPickChangesNothing() {
    PickRig rig;
    rig.picker.answers = {QStringLiteral("/roms/game.bin"), std::nullopt, std::nullopt};
    rig.dialog.OnBrowseBinary();
    rig.SetText(IDC_CONFIG, QStringLiteral("typed.cfg"));
    rig.dialog.OnBrowseBinary();
    rig.dialog.OnBrowseConfig();
    QCOMPARE(rig.Text(IDC_BINARY), QStringLiteral("/roms/game.bin"));
    QCOMPARE(rig.Text(IDC_CONFIG), QStringLiteral("typed.cfg"));
    QCOMPARE(rig.dialog.Directory(), QStringLiteral("/roms"));
}

void FilePickerTest::rememberedFolderOutlivesTheDialog() {
    {
        PickRig rig;
        rig.picker.answers = {QStringLiteral("/roms/game.bin")};
        rig.dialog.OnBrowseBinary();
    }
    PickRig next;
    QCOMPARE(next.dialog.Directory(), QStringLiteral("/roms"));
    next.dialog.OnBrowseConfig();
    QCOMPARE(next.picker.requests.front().initialFolder, QStringLiteral("/roms"));
}

KW_APP_TEST_MAIN(FilePickerTest)
#include "file_picker_test.moc"
