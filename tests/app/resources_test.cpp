/*
 * Checks the Qt build's embedded images and the animation control that plays them. initTestCase
 * registers the resources once, before any test runs. The icon test asks the loaded icon for its
 * sizes, then opens each image file by path to check its palette. The clip test checks the strip's
 * layout before handing it to CAnimateCtrl. The playback test records frameChanged signals with a
 * QSignalSpy while the control plays, then stops it.
 */
#include "app/qt/resources.h"

#include <QImage>
#include <QSignalSpy>

#include "app/qt/anim_ctrl.h"
#include "app_test_support.h"

using namespace kw;

class ResourcesTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { InitResources(); }
    void icon128HasBothSizesIn16Colours();
    void clip130IsEightFramesOf32x32();
    void animationLoopsThroughTheFramesUntilStopped();
};

void ResourcesTest::icon128HasBothSizesIn16Colours() {
    const QList<QSize> sizes = LoadIcon128().availableSizes();
    QVERIFY(sizes.contains(QSize(32, 32)));
    QVERIFY(sizes.contains(QSize(16, 16)));
    for (const QString& path : {kIcon128Large, kIcon128Small}) {
        const QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path));
        QCOMPARE(image.format(), QImage::Format_Indexed8);
        QVERIFY(image.colorCount() <= 16);
    }
}

void ResourcesTest::clip130IsEightFramesOf32x32() {
    const QImage strip(kClip130);
    // Eight 32-pixel frames side by side make a 256 x 32 strip.
    QCOMPARE(strip.size(), QSize(8 * 32, 32));
    QVERIFY(!strip.hasAlphaChannel());
    QCOMPARE(strip.depth(), 32);  // 24-bit colour, padded

    CAnimateCtrl control;
    control.resize(10, 10);
    // The control was resized to 10 x 10 first, so the size check below shows that opening sets it
    // to one frame.
    QVERIFY(control.Open(kClip130, kClip130FramesPerSecond));
    QCOMPARE(control.FrameCount(), 8);
    QCOMPARE(control.size(), QSize(32, 32));
    // A failed open drops the 8 frames the earlier open loaded.
    QVERIFY(!control.Open(QStringLiteral(":/clip/none.png"), kClip130FramesPerSecond));
    QCOMPARE(control.FrameCount(), 0);
}

void ResourcesTest::animationLoopsThroughTheFramesUntilStopped() {
    CAnimateCtrl control;
    QVERIFY(control.Open(kClip130, kClip130FramesPerSecond));
    QSignalSpy frames(&control, &CAnimateCtrl::frameChanged);
    control.Play();
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 9, 5000);
    control.Stop();
    // Signals start at frame 1 and wrap, so the ninth (i = 8) carries (8 + 1) % 8 = 1.
    for (int i = 0; i < 9; ++i) QCOMPARE(frames.at(i).at(0).toInt(), (i + 1) % 8);
    QVERIFY(!control.IsPlaying());
    const int stoppedAt = control.CurrentFrame();
    QTest::qWait(150);
    QCOMPARE(control.CurrentFrame(), stoppedAt);
}

KW_APP_TEST_MAIN(ResourcesTest)
#include "resources_test.moc"
