#pragma once

// A Qt dialog over the real port layer, driven as the user would: the ports
// are pseudo-terminals mapped through KESTRELWING_PORTS.

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <utility>
#include <vector>

#include "app/qt/dialog_template.h"
#include "app/qt/qt_loader_dlg.h"
#include "app_test_support.h"
#include "serial/comm_port.h"
#include "tests/support/fake_picker.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/recording_sink.h"

namespace kw::test {

// The desktop's opener (xdg-open) first on PATH for the life of the test: it
// notes what it was asked to open and ends with `exitCode`; with -1 there is
// no opener on PATH at all.
class FakeGuideOpener {
  public:
    explicit FakeGuideOpener(int exitCode) : m_path(qgetenv("PATH")) {
        const QString note = m_dir.filePath(QStringLiteral("opened"));
        if (exitCode >= 0) {
            QFile script(m_dir.filePath(QStringLiteral("xdg-open")));
            script.open(QIODevice::WriteOnly);
            script.write(QStringLiteral("#!/bin/sh\nprintf %s \"$1\" > '%1'\nexit %2\n")
                             .arg(note)
                             .arg(exitCode)
                             .toUtf8());
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", m_dir.path().toUtf8());
    }
    ~FakeGuideOpener() { qputenv("PATH", m_path); }
    FakeGuideOpener(const FakeGuideOpener&) = delete;
    FakeGuideOpener& operator=(const FakeGuideOpener&) = delete;

    // The path it was asked to open; empty until then.
    QString Opened() const {
        QFile note(m_dir.filePath(QStringLiteral("opened")));
        return note.open(QIODevice::ReadOnly) ? QString::fromUtf8(note.readAll()) : QString();
    }

  private:
    QTemporaryDir m_dir;
    QByteArray m_path;
};

// One dialog with its store, picker and message recorder; the ports are what
// the test maps through KESTRELWING_PORTS.
struct Rig {
    explicit Rig(const QString& ports) { qputenv("KESTRELWING_PORTS", ports.toLocal8Bit()); }
    ~Rig() { qputenv("KESTRELWING_PORTS", ""); }

    QtLoaderDlg& Start() {
        dialog = std::make_unique<QtLoaderDlg>(store, *opener, picker, sink);
        dialog->OnInitDialog();
        dialog->show();
        dialog->activateWindow();
        [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(dialog.get());
        return *dialog;
    }
    QComboBox& Combo(int id) { return *qobject_cast<QComboBox*>(FindControl(*dialog, id)); }
    void Choose(int id, const QString& entry) {
        QComboBox& combo = Combo(id);
        const int index = combo.findText(entry);
        combo.setCurrentIndex(index);
        emit combo.activated(index);
    }

    RecordingStore store{TestAppName()};
    std::unique_ptr<CommPortOpener> opener = MakeSystemPortOpener();
    FakePicker picker;
    RecordingSink sink;
    std::unique_ptr<QtLoaderDlg> dialog;
};

inline QString Map(const std::vector<std::pair<QString, const PseudoTerminal*>>& entries) {
    QStringList items;
    for (const auto& [name, pty] : entries) {
        items << name + '=' + QString::fromStdString(pty->Path());
    }
    return items.join(';');
}

}  // namespace kw::test
