#include "app/qt/loader_app.h"

#include <QCoreApplication>

#include "app/app_name.h"
#include "app/qt/message_box_sink.h"
#include "app/qt/qt_file_picker.h"
#include "app/qt/qt_loader_dlg.h"
#include "app/qt/qt_settings_store.h"
#include "serial/comm_port.h"

namespace kw {

bool CLoaderApp::InitInstance() {
    // The file the program really is: a link to it does not rename the settings.
    const QString appName = QString::fromStdString(
        ApplicationNameFromPath(QCoreApplication::applicationFilePath().toStdString()));
    const QString registryKey = QString::fromLatin1(kRegistryKey);
    QCoreApplication::setOrganizationName(registryKey);
    QCoreApplication::setApplicationName(appName);
    QCoreApplication::setApplicationVersion(QStringLiteral(KW_VERSION));

    QtSettingsStore settings(registryKey, appName);
    const auto opener = MakeSystemPortOpener();
    QtFilePicker picker;
    MessageBoxSink messages(appName);
    {
        QtLoaderDlg dialog(settings, *opener, picker, messages);
        picker.SetOwner(&dialog);
        messages.SetOwner(&dialog);
        dialog.DoModal();
    }
    return false;
}

}  // namespace kw
