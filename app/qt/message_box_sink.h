#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "image/message_sink.h"

namespace kw {

// Shows each message as a modal box: one OK button, the warning icon (the
// information icon for information) and the application name as caption.
class MessageBoxSink : public MessageSink {
  public:
    explicit MessageBoxSink(QString caption) : m_caption(std::move(caption)) {}

    // The window the boxes belong to; none shows them on their own.
    void SetOwner(QWidget* owner) { m_owner = owner; }

    // From now on to standard error instead: nobody is there to press OK
    // when a signal ends the program. A box already up is closed.
    void SendToStandardError();

    using MessageSink::ShowMessage;
    void ShowMessage(const std::string& text, const std::string& detail) override;
    void ShowInformation(const std::string& text, const std::string& detail) override;

  private:
    void Show(QMessageBox::Icon icon, const std::string& text, const std::string& detail);

    bool m_toStandardError = false;
    QString m_caption;
    QPointer<QWidget> m_owner;
};

}  // namespace kw
