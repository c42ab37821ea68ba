#include "app/qt/help.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace kw {

QString UserGuidePath(const QString& programFolder) {
    const QDir folder(programFolder);
    for (const QString& candidate :
         {folder.filePath(QStringLiteral("user-guide.html")),
          folder.filePath(QStringLiteral("../share/doc/kestrelwing/user-guide.html"))}) {
        if (QFileInfo(candidate).isFile()) return QDir::cleanPath(candidate);
    }
    return {};
}

bool OpenUserGuide(const QString& programFolder) {
    const QString path = UserGuidePath(programFolder);
    if (path.isEmpty()) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace kw
