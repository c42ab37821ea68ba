#pragma once

#include <windows.h>
// windows.h first
#include <commdlg.h>

#include <functional>

#include "app/file_picker.h"

namespace kw::win32 {

// The system's open-file picker, GetOpenFileNameW.
class OpenFilePicker : public FilePicker {
  public:
    // Runs the prepared record: the system's picker, or a stand-in that tests
    // give, which reads the record and fills in a pick. Nonzero: confirmed.
    using RunFunction = std::function<BOOL(OPENFILENAMEW& record)>;

    // Room for a path and for a file name, with their terminating NULs.
    static constexpr DWORD kPathRoom = MAX_PATH;
    static constexpr DWORD kFileNameRoom = 64;
    // Neither the file nor its folder must exist; a typed name may be new.
    static constexpr DWORD kFlags =
        OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_ENABLESIZING;

    explicit OpenFilePicker(RunFunction run = {});

    void SetOwner(HWND owner) { m_owner = owner; }

    std::optional<PickedFile> Pick(const PickerRequest& request) override;

  private:
    RunFunction m_run;
    HWND m_owner = nullptr;
};

// The picker's filter list for a request: its one entry as description and
// pattern ("*.bin;*.rom;*.itv"), each ended by a NUL, and a closing NUL.
std::wstring PickerFilter(const PickerRequest& request);

}  // namespace kw::win32
