/*
 * Carries out the logic's control calls on dialog 102 by control number. FindControl finds the
 * widget by id, and each call casts it to the kind it expects: line edit, combo box, button or
 * label. Edit and Combo dereference the cast, so each id passed to them must name a control of
 * that kind.
 */
#include "app/qt/qt_dialog_window.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "app/qt/port_info_label.h"
#include "app/qt/resources.h"

namespace kw {

namespace {

QLineEdit& Edit(const QDialog& dialog, int id) {
    return *qobject_cast<QLineEdit*>(FindControl(dialog, id));
}

QComboBox& Combo(const QDialog& dialog, int id) {
    return *qobject_cast<QComboBox*>(FindControl(dialog, id));
}

}  // namespace

std::string QtDialogWindow::ControlText(int id) { return Edit(m_dialog, id).text().toStdString(); }

void QtDialogWindow::SetControlText(int id, const std::string& text) {
    QWidget* control = FindControl(m_dialog, id);
    // Buttons and labels are told apart by their type; any other control is taken to be a line
    // edit.
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(QString::fromStdString(text));
        // A screen reader reads the caption the button shows now.
        button->setAccessibleName(button->text());
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        SetOneLineText(*label, QString::fromStdString(text));
    } else {
        qobject_cast<QLineEdit*>(control)->setText(QString::fromStdString(text));
    }
}

void QtDialogWindow::EnableControl(int id, bool enabled) {
    FindControl(m_dialog, id)->setEnabled(enabled);
}

void QtDialogWindow::SetToolTip(int id, const std::string& text) {
    FindControl(m_dialog, id)->setToolTip(QString::fromStdString(text));
}

void QtDialogWindow::AddEntry(int id, const std::string& entry) {
    Combo(m_dialog, id).addItem(QString::fromStdString(entry));
}

void QtDialogWindow::ClearEntries(int id) { Combo(m_dialog, id).clear(); }

int QtDialogWindow::EntryCount(int id) { return Combo(m_dialog, id).count(); }

std::string QtDialogWindow::EntryText(int id, int index) {
    return Combo(m_dialog, id).itemText(index).toStdString();
}

int QtDialogWindow::Selection(int id) { return Combo(m_dialog, id).currentIndex(); }

void QtDialogWindow::Select(int id, int index) {
    QComboBox& combo = Combo(m_dialog, id);
    // An index at or past the end clears the selection: with 3 entries, Select(id, 5) sets index
    // -1.
    combo.setCurrentIndex(index < combo.count() ? index : -1);
}

void QtDialogWindow::FocusControl(int id) { FindControl(m_dialog, id)->setFocus(); }

void QtDialogWindow::SetIcon(int resourceId) {
    // Only IDI_LOADER has an icon; other ids leave the window's icon unchanged.
    if (resourceId == IDI_LOADER) m_dialog.setWindowIcon(LoadIcon128());
}

void QtDialogWindow::EndDialog(int result) {
    // IDOK accepts; every other result rejects.
    m_dialog.done(result == IDOK ? QDialog::Accepted : QDialog::Rejected);
}

}  // namespace kw
