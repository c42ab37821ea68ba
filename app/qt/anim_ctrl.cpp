#include "app/qt/anim_ctrl.h"

#include <QBitmap>
#include <QFileInfo>
#include <QPainter>

namespace kw {

CAnimateCtrl::CAnimateCtrl(QWidget* parent) : QWidget(parent) {
    connect(&m_timer, &QTimer::timeout, this, &CAnimateCtrl::Advance);
}

namespace {

// Beside ":/clip/130.png", ":/clip/130@2x.png".
QString DoubleSizePath(const QString& path) {
    const qsizetype dot = path.lastIndexOf('.');
    return dot < 0 ? path + QStringLiteral("@2x")
                   : path.left(dot) + QStringLiteral("@2x") + path.mid(dot);
}

}  // namespace

bool CAnimateCtrl::Open(const QString& clipPath, int framesPerSecond) {
    return Open(clipPath, framesPerSecond, devicePixelRatioF());
}

bool CAnimateCtrl::Open(const QString& clipPath, int framesPerSecond, qreal pixelRatio) {
    Stop();
    m_frames.clear();
    m_frame = 0;
    qreal ratio = 1;
    QImage strip;
    if (pixelRatio >= 1.5 && QFileInfo::exists(DoubleSizePath(clipPath))) {
        strip = QImage(DoubleSizePath(clipPath));
        ratio = 2;
    }
    if (strip.isNull()) {
        strip = QImage(clipPath);
        ratio = 1;
    }
    if (strip.isNull() || strip.height() == 0 || framesPerSecond <= 0) return false;
    const QColor background = strip.pixelColor(0, 0);
    const int side = strip.height();
    for (int x = 0; x + side <= strip.width(); x += side) {
        QPixmap frame = QPixmap::fromImage(strip.copy(x, 0, side, side));
        frame.setMask(frame.createMaskFromColor(background, Qt::MaskInColor));
        frame.setDevicePixelRatio(ratio);
        m_frames.push_back(frame);
    }
    m_timer.setInterval(1000 / framesPerSecond);
    // Like the platform control without centring: the control takes the
    // clip's size, in the dialog's pixels.
    const int logicalSide = qRound(side / ratio);
    resize(logicalSide, logicalSide);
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
