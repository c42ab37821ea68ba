#include "app/qt/message_box_sink.h"

#include <QMessageBox>

namespace kw {

void MessageBoxSink::ShowMessage(const std::string& text, const std::string& detail) {
    QWidget* owner = (m_owner && m_owner->isVisible()) ? m_owner.data() : nullptr;
    QMessageBox box(QMessageBox::Warning, m_caption, QString::fromStdString(text), QMessageBox::Ok,
                    owner);
    // The fixed texts first; why, and what to do, below them.
    box.setInformativeText(QString::fromStdString(detail));
    box.exec();
}

}  // namespace kw
