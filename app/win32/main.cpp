// Kestrelwing.exe: names the settings after the program file, runs the
// dialog modally and ends when it closes. `Kestrelwing [BINARY [CONFIG]]`
// fills the boxes; --help and --version answer in a box (the program has no
// console) and end.
#include <windows.h>
// windows.h first
#include <commctrl.h>

#include <string>
#include <vector>

#include "app/app_name.h"
#include "app/start_files.h"
#include "app/win32/loader_dialog_box.h"
#include "app/win32/program_file.h"
#include "app/win32/registry_settings_store.h"
#include "platform/utf8_arguments.h"
#include "platform/wide_text.h"
#include "serial/comm_port.h"

namespace {

// The arguments after the program's name.
std::vector<std::string> Arguments(int argc, char** argv) {
    std::vector<std::string> arguments = kw::Utf8Arguments(argc, argv);
    if (!arguments.empty()) arguments.erase(arguments.begin());
    return arguments;
}

void Tell(const std::string& appName, const std::string& text, UINT icon) {
    ::MessageBoxW(nullptr, kw::win32::Widen(text).c_str(), kw::win32::Widen(appName).c_str(),
                  MB_OK | icon);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kw::win32;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_ANIMATE_CLASS | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&controls);

    // A renamed copy keeps settings of its own.
    const std::string appName = kw::ApplicationNameFromPath(Narrow(ProgramPath()));
    const kw::StartRequest request = kw::ParseStartArguments(Arguments(argc, argv));
    switch (request.action) {
        case kw::StartRequest::Action::kHelp:
            Tell(appName, kw::StartUsageText(appName), MB_ICONINFORMATION);
            return 0;
        case kw::StartRequest::Action::kVersion:
            Tell(appName, kw::StartVersionText(appName), MB_ICONINFORMATION);
            return 0;
        case kw::StartRequest::Action::kError:
            Tell(appName, request.error + "\n\n" + kw::StartUsageText(appName), MB_ICONEXCLAMATION);
            return 2;
        case kw::StartRequest::Action::kRun:
            break;
    }
    RegistrySettingsStore settings(appName);
    const auto opener = kw::MakeSystemPortOpener();
    MessageBoxSink messages(appName);
    OpenFilePicker picker;
    ShellHelpViewer help(ProgramFolder());
    AccessibleNames names;
    {
        LoaderDialogBox dialog(settings, *opener, messages, picker, help, names);
        dialog.SetStartFiles(request.binary, request.config);
        dialog.DoModal();
    }
    return 0;
}
