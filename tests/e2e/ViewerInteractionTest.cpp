// End to end: what a user does with the mouse in the real qxv-reader on the bundled sample, on
// a real X display (Xvfb), with xdotool: a double-click lets a tile fill the view and a second
// one puts every slot back; a click copies a tile into the viewer slot; the chooser button of a
// tile with several images opens the list of its thumbnails beside the tile, and a pick shows
// that image in the tile and in the viewer slot. Every check reads the screen: pictures are
// compared with the stored images as `qxv extract` writes them.

#include "SampleLayout.h"
#include "ScreenChecks.h"
#include "XvfbViewer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// The sample's slots the tests act on: a wide panoramic tile, a narrow tile with one image and
// a narrow tile with three images in the top row.
constexpr int kWideSlot = 9;
constexpr int kSingleSlot = 2;
constexpr int kChooserSlot = 3;
// Mean grey difference on the coarse grid below which a picture shows an image; two different
// images of the sample's chooser tile lie about 13 apart, resampling alone about 2.
constexpr double kSameImage = 6.0;
// The frame a tile draws around itself, inside its margin (lowest along its top).
constexpr int kTileEdge = 6;
// The chooser button: a square as wide as a menu-bar button, at the tile's top-right corner.
constexpr int kChooserButton = 19;
// The chooser list's background and the fill of unselected items.
const QColor kChooserGrey(0x87, 0x87, 0x87);
// The sample's grey pictures hit that exact grey now and then; the list's background is all of
// it.
constexpr double kNotTheList = 0.3;

class ViewerInteractionOnXvfb : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_scratch = new QTemporaryDir;
        s_layout = new SampleLayout(ReadSampleLayout(XvfbViewer::ViewOnScreen()));
        s_imagesLoaded = LoadSampleImages(*s_layout, s_scratch->path());
    }
    static void TearDownTestSuite() {
        delete s_layout;
        delete s_scratch;
    }

    void SetUp() override {
        ASSERT_TRUE(s_imagesLoaded) << "qxv extract gave no images";
        ASSERT_TRUE(m_viewer.Started());
        wide = s_layout->Find(kWideSlot);
        single = s_layout->Find(kSingleSlot);
        chooser = s_layout->Find(kChooserSlot);
        viewerSlot = s_layout->Find(s_layout->viewerSlot);
        ASSERT_TRUE(wide && single && chooser && viewerSlot) << "the sample changed";
        ASSERT_GE(chooser->images.size(), 2u);
        ASSERT_FALSE(wide->images.empty());
        ASSERT_FALSE(single->images.empty());
        ASSERT_FALSE(viewerSlot->textBox);
        start = XvfbViewer::WaitForScreen(EveryTileShowsItsFirstImage);
        XvfbViewer::Keep(start, QString("start-") +
                                    testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE(EveryTileShowsItsFirstImage(start)) << "the sample was never painted";
    }

    static bool Shows(const QImage& shot, const SampleSlot* tile, const QImage& image) {
        return PictureDifference(shot, PictureArea(tile->rect), image) < kSameImage;
    }
    // Every tile with images, but the viewer slot's, shows its first image where the header
    // puts it: the file is loaded and painted (or laid out again). The alert badge covers
    // part of a marked tile's picture, so marked tiles are left out.
    static bool EveryTileShowsItsFirstImage(const QImage& shot) {
        return std::all_of(
            s_layout->shown.begin(), s_layout->shown.end(), [&shot](const SampleSlot& s) {
                return s.textBox || s.images.empty() || s.alert || Shows(shot, &s, s.images[0]);
            });
    }

    // The label box of a tile placed at `tileRect` that shows `image`, or no image.
    static int LabelOf(const QImage& shot, const QRect& tileRect, const QImage& image = {}) {
        const QRectF area = PictureArea(tileRect);
        return LabelBoxWidth(shot, image.isNull() ? area : FittedRect(area, image.size()));
    }
    bool IsBack(QRgb pixel) const { return SameColor(pixel, s_layout->background); }

    static QTemporaryDir* s_scratch;
    static SampleLayout* s_layout;
    static bool s_imagesLoaded;

    XvfbViewer m_viewer;
    QImage start;
    const SampleSlot* wide = nullptr;
    const SampleSlot* single = nullptr;
    const SampleSlot* chooser = nullptr;
    const SampleSlot* viewerSlot = nullptr;
};

QTemporaryDir* ViewerInteractionOnXvfb::s_scratch = nullptr;
SampleLayout* ViewerInteractionOnXvfb::s_layout = nullptr;
bool ViewerInteractionOnXvfb::s_imagesLoaded = false;

TEST_F(ViewerInteractionOnXvfb, DoubleClickZoomsATileOverTheViewAndASecondOnePutsEverySlotBack) {
    const SampleLayout& layout = *s_layout;
    const QRect& view = layout.view;
    const QImage& panoramic = wide->images[0];
    const QRectF zoomedPicture = FittedRect(PictureArea(view), panoramic.size());
    // The background bands around the zoomed picture, clear of its label box at the top right.
    const int below = static_cast<int>(std::ceil(zoomedPicture.bottom())) + 2;
    // The tile's own edge, a few pixels wide, runs along the view's edge.
    const QRect inside = view.adjusted(kTileEdge, kTileEdge, -kTileEdge, -kTileEdge);
    const QRect bandBelow(inside.left(), below, inside.width(), inside.bottom() - below);
    const QRect bandAbove(inside.left(), inside.top(), inside.width() / 2,
                          static_cast<int>(zoomedPicture.top()) - inside.top() - 2);
    const QRect bandLeft(inside.left(), inside.top(), kTileMargin - kTileEdge - 1, inside.height());
    auto isBack = [this](QRgb p) {
        return IsBack(p);
    };
    // Before, other slots' pictures and the text box lie in those bands.
    ASSERT_LT(ShareOf(start, bandBelow, isBack), 0.7);
    ASSERT_LT(ShareOf(start, bandAbove, isBack), 0.7);

    ASSERT_TRUE(XvfbViewer::DoubleClick(wide->rect.center()));
    const QImage zoomed = XvfbViewer::WaitForScreen([&](const QImage& shot) {
        return PictureDifference(shot, PictureArea(view), panoramic) < kSameImage;
    });
    XvfbViewer::Keep(zoomed, "zoomed");
    EXPECT_LT(PictureDifference(zoomed, PictureArea(view), panoramic), kSameImage)
        << "the tile's picture does not fill the view";
    EXPECT_GT(ShareOf(zoomed, bandBelow, isBack), 0.99) << "other slots show below the picture";
    EXPECT_GT(ShareOf(zoomed, bandAbove, isBack), 0.99) << "other slots show above the picture";
    EXPECT_GT(ShareOf(zoomed, bandLeft, isBack), 0.99);
    EXPECT_NEAR(LabelOf(zoomed, view, panoramic), LabelOf(start, wide->rect, panoramic), 2)
        << "no label box at the zoomed tile's corner";

    ASSERT_TRUE(XvfbViewer::DoubleClick(wide->rect.center()));
    const QImage restored = XvfbViewer::WaitForScreen([&](const QImage& shot) {
        return FirstNonBackgroundBetweenSlots(shot, layout).isNull() &&
               EveryTileShowsItsFirstImage(shot);
    });
    XvfbViewer::Keep(restored, "restored");
    const QPoint stray = FirstNonBackgroundBetweenSlots(restored, layout);
    EXPECT_TRUE(stray.isNull()) << "not the background at " << stray.x() << "," << stray.y();
    EXPECT_TRUE(EveryTileShowsItsFirstImage(restored)) << "a slot is not back in its place";
    // A double-click is a click too: the tile was copied into the viewer slot.
    EXPECT_TRUE(Shows(restored, viewerSlot, panoramic));
    EXPECT_NEAR(LabelOf(restored, viewerSlot->rect, panoramic),
                LabelOf(start, wide->rect, panoramic), 2);
}

TEST_F(ViewerInteractionOnXvfb, ClickCopiesATileIntoTheViewerSlotAndAChooserPickShowsThatImage) {
    const QRect& view = s_layout->view;
    ASSERT_FALSE(Shows(start, viewerSlot, single->images[0])) << "the viewer slot starts empty";
    const int viewerLabelAtStart = LabelOf(start, viewerSlot->rect);
    const int singleLabel = LabelOf(start, single->rect, single->images[0]);
    ASSERT_NE(viewerLabelAtStart, singleLabel) << "the labels cannot tell the tiles apart";

    ASSERT_TRUE(XvfbViewer::Click(single->rect.center()));
    const QImage copied = XvfbViewer::WaitForScreen(
        [&](const QImage& shot) { return Shows(shot, viewerSlot, single->images[0]); });
    XvfbViewer::Keep(copied, "viewer-slot-copy");
    EXPECT_TRUE(Shows(copied, viewerSlot, single->images[0])) << "the tile is not in the viewer";
    EXPECT_NEAR(LabelOf(copied, viewerSlot->rect, single->images[0]), singleLabel, 2)
        << "not the tile's label";

    // A narrow tile in the upper half: the list takes the tile's width, from below its button
    // down to the view's bottom.
    const QRect tile = chooser->rect;
    ASSERT_LE(tile.width(), view.width() / 8);
    ASSERT_LE(tile.top() - view.top(), view.height() / 2);
    const QRect list(tile.left(), tile.top() + kChooserButton, tile.width(),
                     view.bottom() + 1 - (tile.top() + kChooserButton));
    auto isGrey = [](QRgb p) {
        return SameColor(p, kChooserGrey);
    };
    // Below the items (each as tall as the list is wide, at most), the list's own grey.
    const int images = static_cast<int>(chooser->images.size());
    const QRect underItems(list.left() + 2, list.top() + images * list.width() + 4,
                           list.width() / 2,
                           list.bottom() - 3 - (list.top() + images * list.width()));
    ASSERT_GT(underItems.height(), 20);
    ASSERT_LT(ShareOf(copied, underItems, isGrey), kNotTheList);

    ASSERT_TRUE(XvfbViewer::Click(
        QPoint(tile.right() - kChooserButton / 2, tile.top() + kChooserButton / 2)));
    const QImage opened = XvfbViewer::WaitForScreen(
        [&](const QImage& shot) { return ShareOf(shot, underItems, isGrey) > 0.95; });
    XvfbViewer::Keep(opened, "chooser-open");
    ASSERT_GT(ShareOf(opened, underItems, isGrey), 0.95) << "no list below the chooser tile";
    EXPECT_LT(
        ShareOf(opened, QRect(list.left() - 3, underItems.top(), 2, underItems.height()), isGrey),
        kNotTheList)
        << "the list reaches left of the tile";
    EXPECT_LT(
        ShareOf(opened, QRect(list.right() + 2, underItems.top(), 2, underItems.height()), isGrey),
        kNotTheList)
        << "the list reaches right of the tile";

    // The selected item (the tile's current image, the first) is filled with the highlight
    // colour inside a one-pixel ring, inside the list's one-pixel border.
    const QPoint insideFirstFill(list.left() + 4, list.top() + 4);
    const QRgb highlight = opened.pixel(insideFirstFill);
    ASSERT_FALSE(isGrey(highlight) || IsBack(highlight)) << "the first item is not selected";
    QRect fill;
    for (int y = list.top(); y <= list.bottom(); ++y) {
        for (int x = list.left(); x <= list.right(); ++x) {
            if ((opened.pixel(x, y) & 0xFFFFFF) == (highlight & 0xFFFFFF)) {
                fill |= QRect(x, y, 1, 1);
            }
        }
    }
    EXPECT_NEAR(fill.left(), list.left() + 2, 1);
    EXPECT_NEAR(fill.top(), list.top() + 2, 1);
    EXPECT_NEAR(fill.width(), fill.height(), 1) << "items are not square";
    const int item = fill.height() + 2;
    for (int k = 0; k < images; ++k) {
        const QRectF thumbnail(list.left() + 1 + 3, list.top() + 1 + k * item + 3, item - 6,
                               item - 6);
        EXPECT_LT(PictureDifference(opened, thumbnail, chooser->images[k]), kSameImage)
            << "item " << k << " does not show image " << k;
    }

    // Pick the second image.
    const QImage& first = chooser->images[0];
    const QImage& second = chooser->images[1];
    ASSERT_TRUE(
        XvfbViewer::Click(QPoint(list.left() + 1 + item / 2, list.top() + 1 + item * 3 / 2)));
    const QImage picked = XvfbViewer::WaitForScreen([&](const QImage& shot) {
        return ShareOf(shot, underItems, isGrey) < kNotTheList && Shows(shot, chooser, second) &&
               Shows(shot, viewerSlot, second);
    });
    XvfbViewer::Keep(picked, "chooser-picked");
    EXPECT_LT(ShareOf(picked, underItems, isGrey), kNotTheList)
        << "the list stays open after a pick";
    // Opened, the list covers the tile below its button: compare with the tile before.
    const QRectF chooserPicture = PictureArea(tile);
    EXPECT_GT(AreaDifference(copied, picked,
                             FittedRect(chooserPicture, second.size())
                                 .toRect()
                                 .adjusted(0, tile.height() / 3, 0, 0)),
              3.0)
        << "the tile looks the same after the pick";
    for (const SampleSlot* shown : {chooser, viewerSlot}) {
        SCOPED_TRACE("slot " + std::to_string(shown->index));
        const double toSecond = PictureDifference(picked, PictureArea(shown->rect), second);
        EXPECT_LT(toSecond, kSameImage);
        EXPECT_LT(toSecond * 2, PictureDifference(picked, PictureArea(shown->rect), first));
    }
    // The chooser tile's long label wraps in its narrow tile, not in the viewer's: it can only
    // be told from the label shown before.
    EXPECT_NE(LabelOf(picked, viewerSlot->rect, second), singleLabel) << "the label was not copied";
}

} // namespace
