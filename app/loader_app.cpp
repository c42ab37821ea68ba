/*
 * Sets the application's identity, builds its settings store, port opener, file picker and message
 * sink, then runs the main dialog modally and returns.
 */
#include "app/loader_app.h"

#include <QCoreApplication>

#include "app/app_name.h"
#include "app/file_picker.h"
#include "app/loader_dlg.h"
#include "app/message_box_sink.h"
#include "app/settings_store.h"
#include "serial/comm_port.h"

namespace kw {

bool CLoaderApp::InitInstance() {
    // The file the program really is: a link to it does not rename the settings.
    const QString appName = ApplicationNameFromPath(QCoreApplication::applicationFilePath());
    QCoreApplication::setOrganizationName(kRegistryKey);
    QCoreApplication::setApplicationName(appName);
    QCoreApplication::setApplicationVersion(QStringLiteral(KW_VERSION));

    QtSettingsStore settings(kRegistryKey, appName);
    const auto opener = MakeSystemPortOpener();
    QtFilePicker picker;
    MessageBoxSink messages(appName);
    {
        // The block ends the dialog's lifetime, along with its settings writes, while the store,
        // opener, picker and sink it refers to still exist.
        CLoaderDlg dialog(settings, *opener, picker, messages);
        messages.SetOwner(&dialog);
        dialog.DoModal();
    }
    return false;
}

}  // namespace kw
