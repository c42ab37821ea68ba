#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace kw {

// What one open-file picker shows.
struct PickerRequest {
    QString description;    // the filter's one entry, as the user reads it
    QStringList patterns;   // wildcards matching the extensions in any letter case
    QString defaultSuffix;  // added to a typed name that has no extension
    QString initialFolder;  // empty: the picker's own default folder
};

// A confirmed pick.
struct PickedFile {
    QString path;       // full path
    QString fileName;   // with extension, without folder
    QString extension;  // after the last dot of fileName, empty when none
};

// The seam through which tests replace the platform's picker.
class FilePicker {
  public:
    virtual ~FilePicker() = default;
    // nullopt when the user cancels.
    virtual std::optional<PickedFile> Pick(const PickerRequest& request, QWidget* owner) = 0;
};

// Qt's own open-file dialog.
class QtFilePicker : public FilePicker {
  public:
    std::optional<PickedFile> Pick(const PickerRequest& request, QWidget* owner) override;
};

PickerRequest BinaryPickerRequest(const QString& initialFolder);
PickerRequest ConfigPickerRequest(const QString& initialFolder);

// Describes a picked path the way the pickers report it.
PickedFile DescribePick(const QString& path);

// The folder a pick remembers: the path without its file name and without the
// trailing slash, except that the root folder stays "/".
QString FolderOfPick(const PickedFile& picked);

// The configuration file that goes with a binary: only the last extension
// replaced by "cfg" ("old.rev.bin" -> "old.rev.cfg").
QString CompanionConfigName(const PickedFile& picked);

}  // namespace kw
