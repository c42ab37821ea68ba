#include "app/file_picker.h"

#include <QFileDialog>
#include <QFileInfo>

namespace kw {

namespace {

// "bin" -> "*.[bB][iI][nN]": the file system is case-sensitive, the user's
// extensions are not.
QString AnyCasePattern(const QString& extension) {
    QString pattern = QStringLiteral("*.");
    for (const QChar c : extension) {
        pattern += '[' + QString(c.toLower()) + QString(c.toUpper()) + ']';
    }
    return pattern;
}

}  // namespace

PickerRequest BinaryPickerRequest(const QString& initialFolder) {
    return {QStringLiteral("Binary Files (*.bin) (*.rom) (*.itv)"),
            {AnyCasePattern(QStringLiteral("bin")), AnyCasePattern(QStringLiteral("rom")),
             AnyCasePattern(QStringLiteral("itv"))},
            QStringLiteral("bin"),
            initialFolder};
}

PickerRequest ConfigPickerRequest(const QString& initialFolder) {
    return {QStringLiteral("Config Files (*.cfg)"),
            {AnyCasePattern(QStringLiteral("cfg"))},
            QStringLiteral("cfg"),
            initialFolder};
}

PickedFile DescribePick(const QString& path) {
    const QFileInfo info(path);
    return {path, info.fileName(), info.suffix()};
}

QString FolderOfPick(const PickedFile& picked) {
    QString folder = picked.path.left(picked.path.size() - picked.fileName.size());
    if (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
    return folder;
}

QString CompanionConfigName(const PickedFile& picked) {
    return picked.path.left(picked.path.size() - picked.extension.size()) + QStringLiteral("cfg");
}

std::optional<PickedFile> QtFilePicker::Pick(const PickerRequest& request, QWidget* owner) {
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Neither the file nor its folder has to exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    // The user sees the description; the any-case patterns stay behind it.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilter(request.description + QStringLiteral(" (") + request.patterns.join(' ') +
                         ')');
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.initialFolder.isEmpty()) dialog.setDirectory(request.initialFolder);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return DescribePick(files.first());
}

}  // namespace kw
