#include "app/qt/resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitKestrelwingResources() { Q_INIT_RESOURCE(kestrelwing); }

namespace kw {

void InitResources() {
    static const bool once = (InitKestrelwingResources(), true);
    (void)once;
}

QIcon LoadIcon128() {
    InitResources();
    QIcon icon;
    icon.addFile(kIcon128Large, QSize(32, 32));
    icon.addFile(kIcon128Small, QSize(16, 16));
    return icon;
}

}  // namespace kw
