#pragma once

#include <QObject>
#include <functional>

#include "image/message_sink.h"
#include "serial/loader_engine.h"

namespace kw {

class CAnimateCtrl;
class CProgressCtrl;

// Runs `work` on the thread of `context` and returns when it is done: directly
// on that thread, otherwise through its event queue, so calls from a worker
// are carried out in the order they were made.
void RunOnThreadOf(QObject* context, const std::function<void()>& work);

// Hands messages to `target` on the thread of `context`; the caller waits until
// the user has acknowledged each one.
class UiMessageSink : public MessageSink {
  public:
    UiMessageSink(QObject* context, MessageSink& target) : m_context(context), m_target(target) {}
    using MessageSink::ShowMessage;
    void ShowMessage(const std::string& text, const std::string& detail) override;

  private:
    QObject* m_context;
    MessageSink& m_target;
};

// The download's progress bar, driven from any thread.
class UiProgress : public ProgressReporter {
  public:
    UiProgress(CProgressCtrl& bar, QWidget& dialog) : m_bar(bar), m_dialog(dialog) {}
    void SetRange(int low, int high) override;
    void SetStep(int step) override;
    void SetPos(int pos) override;
    void StepIt() override;
    void Show(bool visible) override;

  private:
    CProgressCtrl& m_bar;
    QWidget& m_dialog;
};

// The busy animation, driven from any thread.
class UiBusy : public BusyIndicator {
  public:
    explicit UiBusy(CAnimateCtrl& animation) : m_animation(animation) {}
    void ShowBusy(int flag) override;

  private:
    CAnimateCtrl& m_animation;
};

}  // namespace kw
