#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>
#include <map>
#include <string>

#include "app/qt/qt_settings_store.h"

// A Qt Test main with the per-user configuration in a fresh folder and no
// serial device reachable unless a test maps one.
#define KW_APP_TEST_MAIN(TestClass)                                  \
    int main(int argc, char** argv) {                                \
        QTemporaryDir configHome;                                    \
        qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit()); \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))          \
            qputenv("QT_QPA_PLATFORM", "offscreen");                 \
        qputenv("KESTRELWING_PORTS", "");                            \
        QApplication application(argc, argv);                        \
        TestClass test;                                              \
        return QTest::qExec(&test, argc, argv);                      \
    }

namespace kw::test {

// The folder QSettings keeps the Kestrelwing files in.
inline QString ConfigFolder() {
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Kestrelwing");
}

// A settings store of its own for each test: the name of the running test
// function (and data row).
inline QString TestAppName() {
    QString name = QString::fromLatin1(QTest::currentTestFunction());
    if (const char* tag = QTest::currentDataTag()) name += '-' + QString::fromLatin1(tag);
    name.replace(' ', '_');
    return name;
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// Forwards to the real store and logs every access: "R Defaults/Port",
// "W Defaults/Port=COM1", "S Ports".
class RecordingStore : public SettingsStore {
  public:
    explicit RecordingStore(const QString& appName)
        : m_store(QStringLiteral("Kestrelwing"), appName) {}

    std::string ReadString(const std::string& section, const std::string& name) override {
        log << QString::fromStdString("R " + section + '/' + name);
        return m_store.ReadString(section, name);
    }
    void WriteString(const std::string& section, const std::string& name,
                     const std::string& value) override {
        log << QString::fromStdString("W " + section + '/' + name + '=' + value);
        m_store.WriteString(section, name, value);
    }
    std::map<std::string, std::string> ReadSection(const std::string& section) override {
        log << QString::fromStdString("S " + section);
        return m_store.ReadSection(section);
    }

    QtSettingsStore& Store() { return m_store; }
    // The log without the "Ports" section reads.
    QStringList DefaultsTraffic() const {
        QStringList traffic;
        for (const QString& entry : log) {
            if (entry.contains(QStringLiteral("Defaults/"))) traffic << entry;
        }
        return traffic;
    }

    QStringList log;

  private:
    QtSettingsStore m_store;
};

}  // namespace kw::test
