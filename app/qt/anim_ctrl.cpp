/*
 * Plays a looping animation from one image holding square frames side by side. Open cuts the image
 * into frames as tall as the image and sets the timer's interval. Play starts the timer, each tick
 * advances to the next frame and repaints, and painting draws the current frame.
 */
#include "app/qt/anim_ctrl.h"

#include <QPainter>

namespace kw {

CAnimateCtrl::CAnimateCtrl(QWidget* parent) : QWidget(parent) {
    connect(&m_timer, &QTimer::timeout, this, &CAnimateCtrl::Advance);
}

bool CAnimateCtrl::Open(const QString& clipPath, int framesPerSecond) {
    Stop();
    m_frames.clear();
    m_frame = 0;
    const QPixmap strip(clipPath);
    if (strip.isNull() || strip.height() == 0 || framesPerSecond <= 0) return false;
    const int side = strip.height();
    // A 100×20 image gives 5 frames; a partial frame at the right end is dropped.
    for (int x = 0; x + side <= strip.width(); x += side) {
        m_frames.push_back(strip.copy(x, 0, side, side));
    }
    m_timer.setInterval(1000 / framesPerSecond);
    // Like the platform control without centring: the control takes the clip's size.
    resize(side, side);
    update();
    return !m_frames.isEmpty();
}

void CAnimateCtrl::Play() {
    if (m_frames.isEmpty()) return;
    m_frame = 0;
    update();
    m_timer.start();
}

void CAnimateCtrl::Stop() { m_timer.stop(); }

void CAnimateCtrl::Advance() {
    m_frame = (m_frame + 1) % FrameCount();
    update();
    emit frameChanged(m_frame);
}

void CAnimateCtrl::paintEvent(QPaintEvent*) {
    if (m_frames.isEmpty()) return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_frames[m_frame]);
}

}  // namespace kw
