#include "app/qt/help.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace kw {

namespace {

// The opener's name among the owner's children.
constexpr const char* kOpenerName = "kw-guide-opener";

}  // namespace

QString UserGuidePath(const QString& programFolder) {
    const QDir folder(programFolder);
    for (const QString& candidate :
         {folder.filePath(QStringLiteral("user-guide.html")),
          folder.filePath(QStringLiteral("../share/doc/kestrelwing/user-guide.html"))}) {
        if (QFileInfo(candidate).isFile()) return QDir::cleanPath(candidate);
    }
    return {};
}

bool OpenUserGuide(const QString& programFolder, QObject& owner, std::function<void()> failed) {
    const QString path = UserGuidePath(programFolder);
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (path.isEmpty() || opener.isEmpty()) return false;
    // The opener's exit status is the only word of a viewer that did not
    // start (a desktop without a browser): a detached start would lose it.
    auto* process = new QProcess(&owner);
    process->setObjectName(QString::fromLatin1(kOpenerName));
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(process, &QProcess::finished, process,
                     [process, failed](int exitCode, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || exitCode != 0) failed();
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, failed](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart) return;
                         failed();
                         process->deleteLater();
                     });
    process->start(opener, {path});
    return true;
}

void ForgetGuideOpeners(QObject& owner) {
    for (QProcess* process : owner.findChildren<QProcess*>(QString::fromLatin1(kOpenerName))) {
        process->disconnect();
        // Its viewer, started by now, outlives us; only the opener is ended.
        delete process;
    }
}

}  // namespace kw
