#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "image/message_sink.h"

namespace kw {

// Shows each message as a modal box: one OK button, the warning icon and the
// application name as caption.
class MessageBoxSink : public MessageSink {
  public:
    explicit MessageBoxSink(QString caption) : m_caption(std::move(caption)) {}

    // The window the boxes belong to; none shows them on their own.
    void SetOwner(QWidget* owner) { m_owner = owner; }

    using MessageSink::ShowMessage;
    void ShowMessage(const std::string& text, const std::string& detail) override;

  private:
    QString m_caption;
    QPointer<QWidget> m_owner;
};

}  // namespace kw
