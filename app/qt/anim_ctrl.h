#pragma once

#include <QPixmap>
#include <QTimer>
#include <QVector>
#include <QWidget>

namespace kw {

// Plays a clip of square frames laid side by side in one image, like the
// platform's animation control: Open sizes the control to one frame.
class CAnimateCtrl : public QWidget {
    Q_OBJECT

  public:
    explicit CAnimateCtrl(QWidget* parent = nullptr);

    // False (and an empty control) when the clip cannot be loaded.
    bool Open(const QString& clipPath, int framesPerSecond);
    // Plays from the first frame, repeating until Stop.
    void Play();
    void Stop();

    bool IsPlaying() const { return m_timer.isActive(); }
    int FrameCount() const { return static_cast<int>(m_frames.size()); }
    int CurrentFrame() const { return m_frame; }

  signals:
    void frameChanged(int frame);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void Advance();

    QVector<QPixmap> m_frames;
    QTimer m_timer;
    int m_frame = 0;
};

}  // namespace kw
