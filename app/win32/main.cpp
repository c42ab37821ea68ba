// Kestrelwing.exe: names the settings after the program file, runs the
// dialog modally and ends when it closes.
#include <windows.h>
// windows.h first
#include <commctrl.h>

#include "app/app_name.h"
#include "app/win32/loader_dialog_box.h"
#include "app/win32/program_file.h"
#include "app/win32/registry_settings_store.h"
#include "image/wide_text_win32.h"
#include "serial/comm_port.h"

int main() {
    using namespace kw::win32;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_ANIMATE_CLASS | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&controls);

    // A renamed copy keeps settings of its own.
    const std::string appName = kw::ApplicationNameFromPath(Narrow(ProgramPath()));
    RegistrySettingsStore settings(appName);
    const auto opener = kw::MakeSystemPortOpener();
    MessageBoxSink messages(appName);
    OpenFilePicker picker;
    ShellHelpViewer help(ProgramFolder());
    {
        LoaderDialogBox dialog(settings, *opener, messages, picker, help);
        dialog.DoModal();
    }
    return 0;
}
