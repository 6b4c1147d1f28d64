// End to end: the real qxv-reader on the bundled sample, on a real X display (Xvfb). The
// screenshot must show the tiles, the labels, the text box and the background where the
// file's header puts them; the expected places come from `qxv info --json`, so the viewer and
// the command-line reader are held against each other.

#include "SampleLayout.h"
#include "ScreenChecks.h"
#include "XvfbViewer.h"

#include <gtest/gtest.h>

namespace {

TEST(ViewerOnXvfb, ShowsTilesLabelsTextAndBackgroundWhereTheHeaderPutsThem) {
    const SampleLayout layout = ReadSampleLayout(XvfbViewer::ViewOnScreen());
    ASSERT_FALSE(layout.shown.empty());

    XvfbViewer viewer;
    ASSERT_TRUE(viewer.Started());
    // The bottom-right corner of the view shows the background once the file is painted.
    const QPoint corner = layout.view.bottomRight() - QPoint(3, 3);
    const QImage shot = XvfbViewer::WaitForScreen([&](const QImage& s) {
        return SameColor(s.pixel(corner), layout.background) && EveryPictureShown(s, layout);
    });
    XvfbViewer::Keep(shot, "viewer-sample");
    ASSERT_TRUE(SameColor(shot.pixel(corner), layout.background))
        << "the viewer never showed its background";

    auto isBack = [&layout](QRgb pixel) {
        return SameColor(pixel, layout.background);
    };
    auto isWhite = [](QRgb pixel) {
        return (pixel & 0xFFFFFF) == 0xFFFFFF;
    };

    // Everywhere between the slots: the header's background colour.
    const QPoint stray = FirstNonBackgroundBetweenSlots(shot, layout);
    EXPECT_TRUE(stray.isNull()) << "not the background at " << stray.x() << "," << stray.y();

    for (const SampleSlot& s : layout.shown) {
        SCOPED_TRACE("slot " + std::to_string(s.index));
        const QRect picture = PictureArea(s.rect).toRect();
        if (s.textBox) {
            // A light edit box with a little dark text.
            EXPECT_GT(
                ShareOf(shot, s.rect.adjusted(3, 3, -3, -3), [](QRgb p) { return qGray(p) > 220; }),
                0.7);
            EXPECT_GT(
                ShareOf(shot, s.rect.adjusted(3, 3, -3, -3), [](QRgb p) { return qGray(p) < 100; }),
                0.002);
            continue;
        }
        // The tile's own margin is painted with the background colour (left of the chooser
        // button, which sits in the top-right corner).
        EXPECT_GT(ShareOf(shot, QRect(s.rect.left(), s.rect.top(), s.rect.width() - 30, 3), isBack),
                  0.9);
        if (s.imageCount == 0) {
            EXPECT_GT(ShareOf(shot, picture, isBack), 0.95) << "an empty tile shows nothing";
            continue;
        }
        EXPECT_GT(ShareOf(shot, picture, [isBack](QRgb p) { return !isBack(p); }), 0.3)
            << "no picture in the tile";
        // The label: a white box in the upper right quarter, at the picture's top edge.
        const QRect labelBand(picture.center().x(), picture.top(), picture.width() / 2,
                              picture.height() / 2);
        // At least half the area of a short bold label ("13-12", about 40 x 14 pixels).
        const double whitePixels =
            ShareOf(shot, labelBand, isWhite) * labelBand.width() * labelBand.height();
        EXPECT_GT(whitePixels, 150.0) << "no label box";
    }
}

} // namespace
