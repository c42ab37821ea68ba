#include "app/qt/message_box_sink.h"

#include <QMessageBox>

namespace kw {

void MessageBoxSink::ShowMessage(const std::string& text, const std::string&) {
    // The detail line is for the command line; the dialog shows the fixed text.
    QWidget* owner = (m_owner && m_owner->isVisible()) ? m_owner.data() : nullptr;
    QMessageBox box(QMessageBox::Warning, m_caption, QString::fromStdString(text), QMessageBox::Ok,
                    owner);
    box.exec();
}

}  // namespace kw
