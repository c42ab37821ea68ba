/*
 * Tests QtSettingsStore against its real file. Each store is named by an organisation and an
 * application. The tests find the store's file through ConfigFolder and TestAppName from the test
 * support, and write or spoil that file directly. They then go through the store with ReadString,
 * WriteString and ReadSection. Values are compared as QStrings through Read, always in the
 * Defaults section. The broken-store rows use an organisation folder of their own under
 * XDG_CONFIG_HOME, and require that reads come back empty and writes leave the existing bytes as
 * they were.
 */
#include <unistd.h>

#include "app/qt/qt_settings_store.h"
#include "app_test_support.h"

using kw::QtSettingsStore;
using namespace kw::test;

namespace {

// Section used for every value read and written here; the round-trip test also expects it as a
// [Defaults] header in the raw file.
const std::string kDefaults = "Defaults";

// A value as the dialog reads it, for comparing with Qt strings.
QString Read(kw::QtSettingsStore& store, const char* name) {
    return QString::fromStdString(store.ReadString(kDefaults, name));
}

// For application name A, the path is the config folder, a slash, then A.conf; the raw-file checks
// use it to reach the store's file.
QString StoreFile(const QString& appName) {
    return ConfigFolder() + '/' + appName + QStringLiteral(".conf");
}

}  // namespace

class SettingsStoreTest : public QObject {
    Q_OBJECT

  private slots:
    void valuesRoundTripUnderOrganisationAndApplicationName();
    void missingValueReadsEmpty();
    void programCopiesUnderOtherNamesKeepSeparateValues();
    void portsSectionListsItsEntries();
    void otherValuesSurviveWrites();
    void brokenStoreReadsEmptyAndKeepsItsContent_data();
    void brokenStoreReadsEmptyAndKeepsItsContent();
    void unreadableFileIsNeitherReadNorReplaced();
};

void SettingsStoreTest::valuesRoundTripUnderOrganisationAndApplicationName() {
    QtSettingsStore store(QStringLiteral("Kestrelwing"), TestAppName());
    // FileName must match the path the raw-file helpers use, or those checks would look at another
    // file.
    QCOMPARE(store.FileName(), StoreFile(TestAppName()));
    // Spaces, a comma and a non-ASCII folder name come back unchanged.
    const QString folder = QStringLiteral("/home/u/R\u00f6ms, old");
    store.WriteString(kDefaults, "Directory", folder.toStdString());
    store.WriteString(kDefaults, "Baud Rate", "19200");
    store.WriteString(kDefaults, "Port", "");
    QCOMPARE(Read(store, "Directory"), folder);
    QCOMPARE(Read(store, "Baud Rate"), QStringLiteral("19200"));
    // An empty stored value reads back the same as a missing one, as a null QString.
    QCOMPARE(Read(store, "Port"), QString());
    QVERIFY(ReadFile(StoreFile(TestAppName())).contains("[Defaults]"));
}

void SettingsStoreTest::missingValueReadsEmpty() {
    QtSettingsStore store(QStringLiteral("Kestrelwing"), TestAppName());
    QCOMPARE(Read(store, "Port"), QString());
    // Reading creates nothing.
    QVERIFY(!QFile::exists(StoreFile(TestAppName())));
}

void SettingsStoreTest::programCopiesUnderOtherNamesKeepSeparateValues() {
    QtSettingsStore first(QStringLiteral("Kestrelwing"), TestAppName());
    // Same organisation with "2" appended to the name gives a separate store, so the write through
    // first is not seen by copy.
    QtSettingsStore copy(QStringLiteral("Kestrelwing"), TestAppName() + QStringLiteral("2"));
    first.WriteString(kDefaults, "Port", "COM3");
    QCOMPARE(Read(copy, "Port"), QString());
}

void SettingsStoreTest::portsSectionListsItsEntries() {
    // Written raw before the store is constructed, so the store meets this content from the start.
    WriteFile(StoreFile(TestAppName()),
              "[Ports]\nCOM1=/dev/ttyUSB0\nCOM2=/dev/ttyACM1\n[Defaults]\nPort=COM2\n");
    QtSettingsStore store(QStringLiteral("Kestrelwing"), TestAppName());
    const std::map<std::string, std::string> expected{{"COM1", "/dev/ttyUSB0"},
                                                      {"COM2", "/dev/ttyACM1"}};
    // ReadSection returns every key=value pair of the section as a map; a section not in the file
    // gives an empty map.
    QVERIFY(store.ReadSection("Ports") == expected);
    QVERIFY(store.ReadSection("Nothing").empty());
}

void SettingsStoreTest::otherValuesSurviveWrites() {
    WriteFile(StoreFile(TestAppName()), "[Ports]\nCOM1=/dev/ttyUSB0\n[Defaults]\nPort=COM1\n");
    QtSettingsStore store(QStringLiteral("Kestrelwing"), TestAppName());
    // Rewriting one key must keep the other section and keys; checked by substring in the raw file
    // afterwards.
    store.WriteString(kDefaults, "Port", "COM2");
    const QByteArray after = ReadFile(StoreFile(TestAppName()));
    QVERIFY(after.contains("COM1=/dev/ttyUSB0"));
    QVERIFY(after.contains("Port=COM2"));
}

// Each row spoils the store in one way; the program must read nothing from it
// and leave whatever is there as it was.
void SettingsStoreTest::brokenStoreReadsEmptyAndKeepsItsContent_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("directory in place of the file") << QStringLiteral("directory") << QByteArray();
    QTest::newRow("file in place of the folder")
        << QStringLiteral("folder is a file") << QByteArray("not a folder");
    // Readable values among garbage are not trusted either.
    static const char kBinary[] =
        "\x7f"
        "ELF\x02\x00\xff\n[Defaults]\nPort=COM4\n";
    QTest::newRow("binary garbage")
        << QStringLiteral("file") << QByteArray(kBinary, sizeof kBinary - 1);
    QTest::newRow("text of another kind")
        << QStringLiteral("file") << QByteArray("Dear diary,\n[Defaults]\nPort=COM4\n");
}

void SettingsStoreTest::brokenStoreReadsEmptyAndKeepsItsContent() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    // A store folder of this row's own, so that spoiling it touches no other test.
    const QString organisation = QStringLiteral("Kestrelwing-") + TestAppName();
    const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + '/' + organisation;
    const QString file = folder + QStringLiteral("/App.conf");
    if (kind == QStringLiteral("directory")) {
        // mkpath on the file's path puts a directory where the store expects its file.
        QVERIFY(QDir().mkpath(file));
    } else if (kind == QStringLiteral("folder is a file")) {
        // A plain file at the organisation folder's path, so nothing can be created beneath it.
        WriteFile(folder, content);
    } else {
        WriteFile(file, content);
    }

    QtSettingsStore store(organisation, QStringLiteral("App"));
    QCOMPARE(Read(store, "Port"), QString());
    // A write into a broken store must not land: reading it back still gives empty.
    store.WriteString(kDefaults, "Baud Rate", "9600");
    QCOMPARE(Read(store, "Baud Rate"), QString());
    QVERIFY(store.ReadSection("Ports").empty());

    // Afterwards the spoiled path must be exactly as it was set up.
    if (kind == QStringLiteral("directory")) {
        QVERIFY(QFileInfo(file).isDir());
    } else if (kind == QStringLiteral("folder is a file")) {
        QCOMPARE(ReadFile(folder), content);
    } else {
        QCOMPARE(ReadFile(file), content);
    }
}

void SettingsStoreTest::unreadableFileIsNeitherReadNorReplaced() {
    // The superuser ignores permission bits, so the file would stay readable and the test would
    // prove nothing.
    if (geteuid() == 0) QSKIP("file permissions do not bind the superuser");
    const QString file = StoreFile(TestAppName());
    WriteFile(file, "[Defaults]\nPort=COM4\n");
    // An empty permission set: nobody may read or write the file.
    QVERIFY(QFile::setPermissions(file, QFileDevice::Permissions()));
    QtSettingsStore store(QStringLiteral("Kestrelwing"), TestAppName());
    QCOMPARE(Read(store, "Port"), QString());
    store.WriteString(kDefaults, "Port", "COM1");
    // Permissions are restored first so ReadFile can open the file; it must still hold the
    // original text, untouched by the COM1 write.
    QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(ReadFile(file), QByteArray("[Defaults]\nPort=COM4\n"));
}

KW_APP_TEST_MAIN(SettingsStoreTest)
#include "settings_store_test.moc"
