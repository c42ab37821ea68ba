#include "app/qt/loader_app.h"

#include <QApplication>
#include <QFileInfo>
#include <cstdio>

#include "app/app_name.h"
#include "app/qt/end_on_signal.h"
#include "app/qt/message_box_sink.h"
#include "app/qt/qt_file_picker.h"
#include "app/qt/qt_loader_dlg.h"
#include "app/qt/qt_settings_store.h"
#include "app/start_files.h"
#include "serial/comm_port.h"

namespace kw {

bool CLoaderApp::InitInstance(const std::string& binary, const std::string& config) {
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
    // Lives longer than the dialog, so that a second signal while the port is
    // put back does not cut that short.
    QtLoaderDlg* running = nullptr;
    EndOnSignal ender([&](int) {
        messages.SendToStandardError();
        if (running) running->EndSoon();
    });
    {
        QtLoaderDlg dialog(settings, *opener, picker, messages);
        picker.SetOwner(&dialog);
        messages.SetOwner(&dialog);
        dialog.SetStartFiles(binary, config);
        running = &dialog;
        dialog.DoModal();
        running = nullptr;
    }
    return false;
}

namespace {

std::vector<std::string> Arguments(const QStringList& all) {
    std::vector<std::string> arguments;
    for (qsizetype i = 1; i < all.size(); ++i) arguments.push_back(all[i].toStdString());
    return arguments;
}

}  // namespace

int RunLoaderProgram(int argc, char* argv[]) {
    const std::string program = argc > 0 ? ApplicationNameFromPath(argv[0]) : "Kestrelwing";
    std::vector<std::string> raw(argv + (argc > 0 ? 1 : 0), argv + argc);
    const StartRequest early = ParseStartArguments(raw);
    if (early.action == StartRequest::Action::kHelp) {
        std::fputs(StartUsageText(program).c_str(), stdout);
        return 0;
    }
    if (early.action == StartRequest::Action::kVersion) {
        std::fputs(StartVersionText(program).c_str(), stdout);
        return 0;
    }

    QApplication application(argc, argv);
    // Qt's own options (-platform, -style ...) are gone from arguments() now.
    const StartRequest request = ParseStartArguments(Arguments(QApplication::arguments()));
    if (request.action == StartRequest::Action::kError) {
        std::fprintf(stderr, "%s: %s\n%s", program.c_str(), request.error.c_str(),
                     StartUsageText(program).c_str());
        return 2;
    }
    CLoaderApp().InitInstance(request.binary, request.config);
    // As a shell reports a program that a signal ended, now that the port is back.
    return EndOnSignal::Received() != 0 ? ExitStatusForSignal(EndOnSignal::Received()) : 0;
}

}  // namespace kw
