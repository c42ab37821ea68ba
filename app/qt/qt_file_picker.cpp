/*
 * Shows Qt's open-file dialog for a PickerRequest, filtering on its extensions in any letter case.
 * It returns the first chosen path as a PickedFile, or nothing.
 */
#include "app/qt/qt_file_picker.h"

#include <QFileDialog>

namespace kw {

QStringList AnyCasePatterns(const PickerRequest& request) {
    QStringList patterns;
    for (const std::string& extension : request.extensions) {
        QString pattern = QStringLiteral("*.");
        for (const QChar c : QString::fromStdString(extension)) {
            // Each character becomes a bracket of its lower and upper case: "hex" gives
            // "*.[hH][eE][xX]", and a digit gives a bracket of two equal characters.
            pattern += '[' + QString(c.toLower()) + QString(c.toUpper()) + ']';
        }
        patterns << pattern;
    }
    return patterns;
}

std::optional<PickedFile> QtFilePicker::Pick(const PickerRequest& request) {
    QFileDialog dialog(m_owner);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Neither the file nor its folder has to exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    // The user sees the description; the any-case patterns stay behind it.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    // For example, description "Images" with extensions png and jpg gives "Images (*.[pP][nN][gG]
    // *.[jJ][pP][gG])".
    dialog.setNameFilter(QString::fromStdString(request.description) + QStringLiteral(" (") +
                         AnyCasePatterns(request).join(' ') + ')');
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    if (!request.initialFolder.empty())
        dialog.setDirectory(QString::fromStdString(request.initialFolder));
    // A cancelled dialog or an empty selection gives nullopt; otherwise only the first selected
    // file is used.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return DescribePick(files.first().toStdString());
}

}  // namespace kw
