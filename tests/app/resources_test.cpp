#include "app/qt/resources.h"

#include <QBitmap>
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
    void clipKeepsItsLookOnADarkPaletteAndAtScale2();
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
    QCOMPARE(strip.size(), QSize(8 * 32, 32));
    QVERIFY(!strip.hasAlphaChannel());
    QCOMPARE(strip.depth(), 32);  // 24-bit colour, padded

    CAnimateCtrl control;
    control.resize(10, 10);
    QVERIFY(control.Open(kClip130, kClip130FramesPerSecond));
    QCOMPARE(control.FrameCount(), 8);
    QCOMPARE(control.size(), QSize(32, 32));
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
    for (int i = 0; i < 9; ++i) QCOMPARE(frames.at(i).at(0).toInt(), (i + 1) % 8);
    QVERIFY(!control.IsPlaying());
    const int stoppedAt = control.CurrentFrame();
    QTest::qWait(150);
    QCOMPARE(control.CurrentFrame(), stoppedAt);
}

void ResourcesTest::clipKeepsItsLookOnADarkPaletteAndAtScale2() {
    const QColor dark(30, 30, 30);
    QWidget dialog;
    QPalette palette = dialog.palette();
    palette.setColor(QPalette::Window, dark);
    dialog.setPalette(palette);
    dialog.setAutoFillBackground(true);
    dialog.resize(40, 40);
    auto* control = new CAnimateCtrl(&dialog);
    QVERIFY(control->Open(kClip130, kClip130FramesPerSecond, 1));
    QCOMPARE(control->Frame(0).devicePixelRatio(), 1.0);

    // The clip's face-coloured background shows the dialog; the figure stays.
    const QImage shown = dialog.grab().toImage();
    QCOMPARE(shown.pixelColor(0, 0), dark);
    const QImage frame(kClip130);
    bool figureShown = false;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            if (frame.pixelColor(x, y) != frame.pixelColor(0, 0)) {
                QCOMPARE(shown.pixelColor(x, y), frame.pixelColor(x, y));
                figureShown = true;
            }
        }
    }
    QVERIFY(figureShown);

    // At scale 2 the 64 px drawing, in a control of the same 32 x 32 pixels.
    QVERIFY(control->Open(kClip130, kClip130FramesPerSecond, 2));
    QCOMPARE(control->FrameCount(), 8);
    QCOMPARE(control->Frame(0).size(), QSize(64, 64));
    QCOMPARE(control->Frame(0).devicePixelRatio(), 2.0);
    QCOMPARE(control->size(), QSize(32, 32));
    QVERIFY(!control->Frame(0).mask().isNull());
}

KW_APP_TEST_MAIN(ResourcesTest)
#include "resources_test.moc"
