/*
 * Passes the download logic's progress, status and busy-animation calls to the dialog's widgets.
 * It adds what the widgets need: a full repaint when the bar appears, a status text cut to width,
 * and playback tied to visibility.
 */
#include "app/qt/download_display.h"

#include "app/qt/anim_ctrl.h"
#include "app/qt/port_info_label.h"
#include "app/qt/progress_ctrl.h"
#include "app/qt/resources.h"
#include "app/resource_ids.h"

namespace kw {

void QtProgress::SetRange(int low, int high) { m_bar.setRange(low, high); }

void QtProgress::SetStep(int step) { m_bar.SetStep(step); }

void QtProgress::SetPos(int pos) { m_bar.setValue(pos); }

void QtProgress::StepIt() { m_bar.StepIt(); }

void QtProgress::Show(bool visible) {
    m_bar.setVisible(visible);
    // The newly shown bar is on screen before the first chunk goes out.
    if (visible) m_dialog.repaint();
}

void QtStatusLine::SetStatus(const std::string& text) {
    SetOneLineText(m_text, QString::fromStdString(text));
    m_text.setAccessibleDescription(QString::fromStdString(text));
    // An empty status hides the line. A long status is cut with "..." on screen, while its
    // accessible description keeps the whole text.
    m_text.setVisible(!text.empty());
}

void QtBusyAnimation::OpenClip(int resourceId) {
    // Any other clip id is ignored.
    if (resourceId == IDR_BUSY_CLIP) m_animation.Open(kClip130, kClip130FramesPerSecond);
}

void QtBusyAnimation::ShowBusy(int flag) {
    if (flag) {
        m_animation.show();
        m_animation.Play();
    } else {
        m_animation.Stop();
        m_animation.hide();
    }
}

}  // namespace kw
