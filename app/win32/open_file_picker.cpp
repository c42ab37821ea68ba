/*
 * Builds a GetOpenFileNameW record from a picker request, runs it through the run function and
 * turns a confirmed pick into a path, a file name and an extension.
 */
#include "app/win32/open_file_picker.h"

#include "platform/wide_text.h"

namespace kw::win32 {

std::wstring PickerFilter(const PickerRequest& request) {
    std::wstring pattern;
    for (const std::string& extension : request.extensions) {
        if (!pattern.empty()) pattern += L';';
        pattern += L"*." + Widen(extension);
    }
    // Extensions {bin, rom} give the pattern *.bin;*.rom; the two NULs at the end close the filter
    // list.
    return Widen(request.description) + L'\0' + pattern + L'\0' + L'\0';
}

OpenFilePicker::OpenFilePicker(RunFunction run) : m_run(std::move(run)) {
    if (!m_run) m_run = [](OPENFILENAMEW& record) { return ::GetOpenFileNameW(&record); };
}

std::optional<PickedFile> OpenFilePicker::Pick(const PickerRequest& request) {
    const std::wstring filter = PickerFilter(request);
    const std::wstring defaultExtension = Widen(request.defaultExtension);
    const std::wstring initialFolder = Widen(request.initialFolder);
    // A path buffer filled with NULs starts the picker with no file name.
    std::wstring path(kPathRoom, L'\0');
    std::wstring fileName(kFileNameRoom, L'\0');

    OPENFILENAMEW record{};
    record.lStructSize = sizeof record;
    record.hwndOwner = m_owner;
    record.lpstrFilter = filter.c_str();
    record.nFilterIndex = 1;
    record.lpstrFile = path.data();
    record.nMaxFile = kPathRoom;
    record.lpstrFileTitle = fileName.data();
    record.nMaxFileTitle = kFileNameRoom;
    // Empty: the picker's own default folder.
    record.lpstrInitialDir = initialFolder.empty() ? nullptr : initialFolder.c_str();
    record.lpstrDefExt = defaultExtension.c_str();
    record.Flags = kFlags;
    // When the picker is cancelled or fails, the result is empty.
    if (!m_run(record)) return std::nullopt;

    path.resize(path.find(L'\0'));
    // The offsets index the path: for C:\fw\boot.bin, nFileOffset 6 gives boot.bin and
    // nFileExtension 11 gives bin; an extension offset of 0 means the name has no extension.
    PickedFile picked;
    picked.path = Narrow(path);
    // The name and extension as the picker marks them in the path; the short
    // file-name buffer may have been too small for the name.
    if (record.nFileOffset < path.size()) picked.fileName = Narrow(path.substr(record.nFileOffset));
    if (record.nFileExtension != 0 && record.nFileExtension < path.size())
        picked.extension = Narrow(path.substr(record.nFileExtension));
    return picked;
}

}  // namespace kw::win32
