/*
 * Adapters that carry the download's message, progress and busy calls over to the thread that owns
 * the target widget. Every call goes through RunOnThreadOf, which blocks the caller until the work
 * has run.
 */
#include "app/ui_bridge.h"

#include <QMetaObject>
#include <QThread>
#include <QWidget>

#include "app/anim_ctrl.h"
#include "app/progress_ctrl.h"

namespace kw {

// The call is direct on the owner's thread, because a blocking queued call to your own thread
// would wait forever.
void RunOnThreadOf(QObject* context, const std::function<void()>& work) {
    if (QThread::currentThread() == context->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(context, work, Qt::BlockingQueuedConnection);
}

void UiMessageSink::ShowMessage(const std::string& text, const std::string& detail) {
    // The lambdas capture arguments by reference. This works because RunOnThreadOf does not return
    // until the lambda has run.
    RunOnThreadOf(m_context, [&] { m_target.ShowMessage(text, detail); });
}

void UiProgress::SetRange(int low, int high) {
    RunOnThreadOf(&m_bar, [&] { m_bar.setRange(low, high); });
}

void UiProgress::SetStep(int step) {
    RunOnThreadOf(&m_bar, [&] { m_bar.SetStep(step); });
}

void UiProgress::SetPos(int pos) {
    RunOnThreadOf(&m_bar, [&] { m_bar.setValue(pos); });
}

void UiProgress::StepIt() {
    RunOnThreadOf(&m_bar, [&] { m_bar.StepIt(); });
}

void UiProgress::Show(bool visible) {
    // Show and hide happen in one piece of work, so a repaint never happens in between.
    RunOnThreadOf(&m_bar, [&] {
        m_bar.setVisible(visible);
        // The newly shown bar is on screen before the first chunk goes out.
        if (visible) m_dialog.repaint();
    });
}

// Any nonzero flag starts the animation, and zero stops it and hides it.
void UiBusy::ShowBusy(int flag) {
    RunOnThreadOf(&m_animation, [&] {
        if (flag) {
            m_animation.show();
            m_animation.Play();
        } else {
            m_animation.Stop();
            m_animation.hide();
        }
    });
}

}  // namespace kw
