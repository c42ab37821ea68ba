#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/file_picker.h"
#include "app/qt/qt_settings_store.h"
#include "image/message_sink.h"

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

// Records messages instead of showing boxes, and whether each came on the
// thread that owns the widgets.
class RecordingSink : public MessageSink {
  public:
    using MessageSink::ShowMessage;
    void ShowMessage(const std::string& text, const std::string&) override {
        messages << QString::fromStdString(text);
        onUiThread = onUiThread && QThread::currentThread() == qApp->thread();
    }
    QStringList messages;
    bool onUiThread = true;
};

// Answers picks from a script and records what each picker was asked.
class FakePicker : public FilePicker {
  public:
    std::optional<PickedFile> Pick(const PickerRequest& request) override {
        requests.push_back(request);
        if (answers.empty()) return std::nullopt;
        std::optional<QString> answer = answers.front();
        answers.erase(answers.begin());
        if (!answer) return std::nullopt;
        return DescribePick(answer->toStdString());
    }
    // A path confirms the pick, nullopt cancels it.
    std::vector<std::optional<QString>> answers;
    std::vector<PickerRequest> requests;
};

// A pseudo-terminal standing in for a serial device: the program opens the
// slave by path, the test reads the master side.
class PtyDevice {
  public:
    PtyDevice() {
        int slave = -1;
        char name[128] = {};
        if (openpty(&m_master, &slave, name, nullptr, nullptr) == 0) {
            m_path = name;
            // Keeping the slave open stops reads of the master from failing
            // while the program has it closed between opens.
            m_slave = slave;
        }
    }
    ~PtyDevice() {
        StopReading();
        if (m_slave >= 0) close(m_slave);
        if (m_master >= 0) close(m_master);
    }
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    bool IsOpen() const { return m_master >= 0; }
    const std::string& Path() const { return m_path; }
    int SlaveFd() const { return m_slave; }

    // Collects what arrives until `expected` bytes are in or reading stops;
    // it waits for Release() first when `held`, so that the device's queue
    // fills up and the sender blocks.
    void StartReading(std::size_t expected, bool held = false) {
        m_released = !held;
        m_stop = false;
        m_reader = std::thread([this, expected] {
            while (!m_released && !m_stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            char buffer[4096];
            while (!m_stop && m_received.size() < expected) {
                pollfd fd{m_master, POLLIN, 0};
                if (poll(&fd, 1, 20) <= 0) continue;
                const ssize_t n = read(m_master, buffer, sizeof buffer);
                if (n > 0) m_received.append(buffer, static_cast<std::size_t>(n));
                m_count = m_received.size();
            }
        });
    }
    void Release() { m_released = true; }
    // Stops the reader and returns everything read.
    const std::string& StopReading() {
        m_stop = true;
        m_released = true;
        if (m_reader.joinable()) m_reader.join();
        return m_received;
    }
    std::size_t ReceivedCount() const { return m_count; }

  private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
    std::thread m_reader;
    std::atomic<bool> m_released{true};
    std::atomic<bool> m_stop{false};
    std::atomic<std::size_t> m_count{0};
    std::string m_received;
};

}  // namespace kw::test
