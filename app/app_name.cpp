#include "app/app_name.h"

#include <QFileInfo>

namespace kw {

QString ApplicationNameFromPath(const QString& programPath) {
    return QFileInfo(programPath).completeBaseName();
}

}  // namespace kw
