/*
 * Delivers messages as a modal box with an OK button. After SendToStandardError, it writes them to
 * standard error instead, as "caption: text" with the detail on an indented line below.
 */
#include "app/qt/message_box_sink.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace kw {

void MessageBoxSink::SendToStandardError() {
    m_toStandardError = true;
    // Rejecting the open box makes its exec return, so the code waiting on it carries on, and its
    // later messages take the standard-error path.
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->reject();
}

void MessageBoxSink::ShowMessage(const std::string& text, const std::string& detail) {
    Show(QMessageBox::Warning, text, detail);
}

void MessageBoxSink::ShowInformation(const std::string& text, const std::string& detail) {
    Show(QMessageBox::Information, text, detail);
}

void MessageBoxSink::Show(QMessageBox::Icon icon, const std::string& text,
                          const std::string& detail) {
    if (m_toStandardError) {
        std::fprintf(stderr, "%s: %s\n", m_caption.toLocal8Bit().constData(), text.c_str());
        if (!detail.empty()) std::fprintf(stderr, "  %s\n", detail.c_str());
        return;
    }
    // The QPointer becomes null once the owner is deleted, and a hidden owner is skipped too; in
    // either case the box has no parent window.
    QWidget* owner = (m_owner && m_owner->isVisible()) ? m_owner.data() : nullptr;
    QMessageBox box(icon, m_caption, QString::fromStdString(text), QMessageBox::Ok,
                    owner);
    // The fixed texts first; why, and what to do, below them.
    box.setInformativeText(QString::fromStdString(detail));
    box.exec();
}

}  // namespace kw
