// What a tile shows, read back from the screen: the fitted picture, the label box, the alert
// badge, and tiles whose picture cannot be drawn.

#include "TileHarness.h"
#include "WindowFixtures.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using fixtures::BoundsOf;
using fixtures::IsNear;

namespace {

// Picture area of a 216 x 116 tile: (8, 8) to (207, 107).
const QSize kTileSize(216, 116);
// The colour of every test picture; IsPicture accepts pixels within a tolerance of 12 of it, so
// scaled edges still count.
const QColor kPicture(0, 160, 0);

bool IsPicture(QRgb pixel) {
    return IsNear(pixel, kPicture, 12);
}
bool IsLabelBox(QRgb pixel) {
    // The label box must be exactly white; antialiased ink inside it does not count as box.
    return pixel == qRgb(255, 255, 255);
}
// The label's dark grey, antialiased: a dark neutral grey.
bool IsInk(QRgb pixel) {
    // Red below 110 with the three channels within 16 of each other: dark greys pass, while the
    // white box, the green picture and the red badge fail.
    return qRed(pixel) < 110 && std::abs(qRed(pixel) - qGreen(pixel)) < 16 &&
           std::abs(qGreen(pixel) - qBlue(pixel)) < 16;
}
bool IsBadgeRed(QRgb pixel) {
    // Strong red with little green and blue, so the badge's white mark and its transparent corners
    // do not count.
    return qRed(pixel) > 180 && qGreen(pixel) < 80 && qBlue(pixel) < 80;
}

class TilePaintTest : public testing::Test {
protected:
    // The size parameter lets TinyTilePaintTest reuse the setup. The chooser button is hidden
    // because it covers the tile's top-right corner, where the label box and the picture's corner
    // lie.
    explicit TilePaintTest(QSize tileSize = kTileSize) : m_harness(tileSize) {
        m_harness.m_tile.m_btnChooser.ShowWindow(SW_HIDE);
    }

    CStatutImage& Tile() { return m_harness.m_tile; }

    // Puts a solid picture in slot 0 and invalidates, so the next Pixels call paints the picture
    // and the label.
    void ShowImage(QSize size, const QString& label = QString()) {
        Tile().m_apImages[0] =
            fixtures::MakeImage(fixtures::SolidPng(size.width(), size.height(), kPicture));
        Tile().m_strLabel = label;
        Tile().Invalidate();
    }

    TileHarness m_harness;
};

struct FitCase {
    const char* name;
    QSize image;
    QRect fitted; // in tile coordinates
};

class TileFitTest : public TilePaintTest, public testing::WithParamInterface<FitCase> {};

TEST_P(TileFitTest, PictureIsFittedAndCentredInThePictureArea) {
    ShowImage(GetParam().image);
    const QRect shown = BoundsOf(m_harness.Pixels(), IsPicture);
    const QRect& expected = GetParam().fitted;
    // Each edge may be one pixel off, for rounding in the scaling.
    EXPECT_NEAR(shown.left(), expected.left(), 1);
    EXPECT_NEAR(shown.top(), expected.top(), 1);
    EXPECT_NEAR(shown.right(), expected.right(), 1);
    EXPECT_NEAR(shown.bottom(), expected.bottom(), 1);
}

// The picture area is 200 x 100 at (8, 8). Wide 400 x 100 scales by 0.5 to 200 x 50, centred at y
// = 8 + (100 - 50) / 2 = 33; Tall 100 x 200 scales to 50 x 100 at x = 8 + 75 = 83; small pictures
// are scaled up the same way, 20 x 10 by 10.
INSTANTIATE_TEST_SUITE_P(
    Images, TileFitTest,
    testing::Values(FitCase{"Wide", QSize(400, 100), QRect(8, 33, 200, 50)},
                    FitCase{"Tall", QSize(100, 200), QRect(83, 8, 50, 100)},
                    FitCase{"SameAspect", QSize(400, 200), QRect(8, 8, 200, 100)},
                    FitCase{"SmallScaledUp", QSize(20, 10), QRect(8, 8, 200, 100)},
                    FitCase{"SmallTallScaledUp", QSize(10, 20), QRect(83, 8, 50, 100)}),
    [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

TEST_F(TilePaintTest, LabelBoxSitsAtTheFittedPicturesTopRightCorner) {
    ShowImage(QSize(400, 100), QStringLiteral("Maxilla"));
    const QImage pixels = m_harness.Pixels();
    // The search is limited to the picture area, so white in the frame or the margin is not taken
    // for the box.
    const QRect box = BoundsOf(pixels, IsLabelBox, m_harness.PictureArea());
    ASSERT_FALSE(box.isEmpty());
    // The wide picture is fitted to rows 33..82, so the box starts on the picture's top row.
    EXPECT_EQ(box.top(), 33);
    EXPECT_NEAR(box.right(), 207, 1);
    EXPECT_GT(box.width(), 30);
    EXPECT_LT(box.height(), 20);
    // The ink must lie inside the box, so no line of the label runs outside its white background.
    EXPECT_TRUE(box.contains(BoundsOf(pixels, IsInk, m_harness.PictureArea())));
}

TEST_F(TilePaintTest, LabelOfAnEmptyEntrySitsAtThePictureAreasCorner) {
    Tile().m_strLabel = QStringLiteral("Quadrant 3");
    Tile().Invalidate();
    const QImage pixels = m_harness.Pixels();
    const QRect box = BoundsOf(pixels, IsLabelBox, m_harness.PictureArea());
    ASSERT_FALSE(box.isEmpty());
    EXPECT_EQ(box.top(), 8);
    EXPECT_NEAR(box.right(), 207, 1);
    // With no image in the entry nothing is drawn in the picture's colour, and the label falls
    // back to the picture area's top-right corner.
    EXPECT_TRUE(BoundsOf(pixels, IsPicture).isEmpty());
}

TEST_F(TilePaintTest, LongLabelWrapsToThePictureWidthAndTheBoxCoversEveryLine) {
    ShowImage(QSize(100, 200), QStringLiteral("Maxilla"));
    // The height of a one-line box is measured first and serves as the unit for the wrapped label.
    const int oneLine = BoundsOf(m_harness.Pixels(), IsLabelBox, m_harness.PictureArea()).height();

    ShowImage(QSize(100, 200), QStringLiteral("Quadrant 3, Bitewing 2"));
    const QImage pixels = m_harness.Pixels();
    const QRect box = BoundsOf(pixels, IsLabelBox, m_harness.PictureArea());
    // Two lines at least, with one pixel of slack for rounding.
    EXPECT_GE(box.height(), 2 * oneLine - 1);
    // The tall picture is fitted to columns 83..132, so the wrapped box stays within the picture's
    // width.
    EXPECT_GE(box.left(), 83);
    EXPECT_NEAR(box.right(), 132, 1);
    EXPECT_TRUE(box.contains(BoundsOf(pixels, IsInk, m_harness.PictureArea())));
}

TEST_F(TilePaintTest, EmptyLabelDrawsNoBox) {
    ShowImage(QSize(400, 200));
    EXPECT_TRUE(BoundsOf(m_harness.Pixels(), IsLabelBox, m_harness.PictureArea()).isEmpty());
}

TEST_F(TilePaintTest, BadgeSitsAtThePictureAreasBottomRightCornerAtItsOwnSize) {
    // A tall picture fills columns 83..132 only, so the badge's corner shows over the background
    // and not over the picture.
    ShowImage(QSize(100, 200)); // the picture does not reach the corner
    Tile().SetAlert(true);
    const QImage pixels = m_harness.Pixels();
    // The badge spans (184, 84) to (207, 107).
    const QRect red = BoundsOf(pixels, IsBadgeRed);
    // The badge is 24 x 24 at its own size against the area's corner (207, 107): 207 - 23 = 184
    // and 107 - 23 = 84.
    EXPECT_NEAR(red.left(), 184, 1);
    EXPECT_NEAR(red.top(), 84, 1);
    EXPECT_NEAR(red.right(), 207, 1);
    EXPECT_NEAR(red.bottom(), 107, 1);
    // (196, 92) lies inside the badge and must be white, while its top-left pixel must not be red.
    EXPECT_TRUE(IsNear(pixels.pixel(184 + 12, 84 + 8), Qt::white, 10)) << "the mark";
    EXPECT_FALSE(IsBadgeRed(pixels.pixel(184, 84))) << "transparent corner";
}

TEST_F(TilePaintTest, SetAlertRepaintsTheWholeTileWithItsBackground) {
    ShowImage(QSize(400, 200));
    const QImage before = m_harness.Pixels();
    const QColor newBack(30, 60, 200);
    Tile().m_crBack = RGB(30, 60, 200); // not repainted by itself
    // Changing m_crBack alone invalidates nothing, so the screen stays exactly as before.
    EXPECT_EQ(m_harness.Pixels(), before);

    // SetAlert invalidates the whole tile with its background, so the new colour shows in the
    // margin as well.
    Tile().SetAlert(true);
    QImage after = m_harness.Pixels();
    // The themed frame tints its inside a little.
    EXPECT_TRUE(IsNear(after.pixel(4, 60), newBack, 16)) << "background erased again";
    EXPECT_FALSE(BoundsOf(after, IsBadgeRed).isEmpty());

    Tile().SetAlert(false);
    after = m_harness.Pixels();
    EXPECT_TRUE(BoundsOf(after, IsBadgeRed).isEmpty());
    EXPECT_FALSE(Tile().IsAlert());
}

// An 800 x 400 picture rendered at a device pixel ratio of 2 into an image twice the tile's size.
TEST_F(TilePaintTest, PictureIsDecodedAtDevicePixelsOnAHiDpiScreen) {
    ShowImage(QSize(800, 400));
    QImage doubled(kTileSize * 2, QImage::Format_ARGB32_Premultiplied);
    doubled.setDevicePixelRatio(2);
    Tile().m_hWnd->render(&doubled);
    // The picture area of 200 x 100 logical pixels is 400 x 200 device pixels.
    EXPECT_EQ(Gdiplus::DecodeCache::Instance().BytesInUse(), std::size_t{400 * 200 * 4});
    const QImage device = doubled.convertToFormat(QImage::Format_RGB32);
    const QRect shown = BoundsOf(device, IsPicture);
    // The logical margin of 8 becomes 16 device pixels, and the picture fills the 400 x 200
    // device-pixel area exactly.
    EXPECT_EQ(shown, QRect(16, 16, 400, 200)) << "edges on device pixels";
}

class TinyTilePaintTest : public TilePaintTest {
protected:
    // A 30 x 30 tile has a picture area of only 14 x 14, from (8, 8) to (21, 21), smaller than the
    // 24 x 24 badge.
    TinyTilePaintTest() : TilePaintTest(QSize(30, 30)) {}
};

TEST_F(TinyTilePaintTest, BadgeIsClippedToASmallPictureArea) {
    Tile().SetAlert(true);
    const QImage pixels = m_harness.Pixels();
    // Unclipped the badge would span (-2, -2) to (21, 21); the picture area is (8, 8)-(21, 21).
    const QRect red = BoundsOf(pixels, IsBadgeRed);
    ASSERT_FALSE(red.isEmpty());
    EXPECT_TRUE(m_harness.PictureArea().contains(red));
    // (10, 10) lies within both the area and the badge's mark, so the clipped badge must still
    // show its white mark.
    EXPECT_TRUE(IsNear(pixels.pixel(10, 10), Qt::white, 10)) << "the mark shows inside the area";
}

struct UndrawableCase {
    const char* name;
    QSize tile;
    std::function<void(CStatutImage&)> prepare;
};

class UndrawablePictureTest : public testing::TestWithParam<UndrawableCase> {};

TEST_P(UndrawablePictureTest, PaintsBackgroundLabelAndBadgeSafely) {
    // Each case builds its own harness because the tile's size varies from case to case.
    TileHarness harness(GetParam().tile);
    CStatutImage& tile = harness.m_tile;
    tile.m_btnChooser.ShowWindow(SW_HIDE);
    tile.m_strLabel = QStringLiteral("Maxilla");
    GetParam().prepare(tile);
    tile.SetAlert(true);
    const QImage pixels = harness.Pixels();
    EXPECT_TRUE(BoundsOf(pixels, IsPicture).isEmpty());
    // Label and badge are checked only with a picture area wider than 40; the 12 x 10 tile's area
    // has a width of 12 - 16 = -4 and only has to paint without drawing the picture.
    if (harness.PictureArea().width() > 40) {
        const QRect box = BoundsOf(pixels, IsLabelBox, harness.PictureArea());
        EXPECT_EQ(box.top(), TILE_MARGIN) << "the label sits at the picture area's corner";
        EXPECT_FALSE(BoundsOf(pixels, IsBadgeRed).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UndrawablePictureTest,
    testing::Values(UndrawableCase{"UndecodableBytes", kTileSize,
                                   [](CStatutImage& tile) {
                                       tile.m_apImages[0] =
                                           fixtures::MakeImage(fixtures::BytesOf("not an image"));
                                   }},
                    UndrawableCase{"ZeroSizePng", kTileSize,
                                   [](CStatutImage& tile) {
                                       QByteArray png =
                                           fixtures::Encode(fixtures::Solid(4, 4, kPicture), "png");
                                       // The width sits at bytes 16 to 19 of a PNG, after the
                                       // 8-byte signature and the first chunk's length and type.
                                       png.replace(16, 4, QByteArray(4, '\0')); // IHDR width 0
                                       tile.m_apImages[0] =
                                           fixtures::MakeImage(fixtures::BytesOf(png));
                                   }},
                    UndrawableCase{"EmptyBytes", kTileSize,
                                   [](CStatutImage& tile) {
                                       // An image made from no bytes at all.
                                       tile.m_apImages[0] = fixtures::MakeImage(SharedBytes());
                                   }},
                    UndrawableCase{"CurrentIndexOutOfRange", kTileSize,
                                   [](CStatutImage& tile) {
                                       tile.m_apImages[0] = fixtures::MakeImage(
                                           fixtures::SolidPng(10, 10, kPicture));
                                       // The current index lies far past the last slot while slot
                                       // 0 does hold a drawable picture; the test expects no
                                       // picture drawn.
                                       tile.m_nCurrent = TILE_MAX_IMAGES + 27;
                                   }},
                    UndrawableCase{"TileSmallerThanItsMargins", QSize(12, 10),
                                   [](CStatutImage& tile) {
                                       tile.m_apImages[0] = fixtures::MakeImage(
                                           fixtures::SolidPng(10, 10, kPicture));
                                   }}),
    [](const testing::TestParamInfo<UndrawableCase>& info) {
        return std::string(info.param.name);
    });

} // namespace
