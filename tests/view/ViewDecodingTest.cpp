// The shown pictures decode ahead, on the decoding workers, at the size they will be drawn:
// after a load, a resize, a zoom, a copy into the viewer slot and the opening of the chooser.
// Each picture shown is decoded once, at its drawn size, and the paint uses that decode. A
// decode whose tile was resized or whose file was closed is never kept; a one-image cache
// still shows every tile.

#include "ViewHarness.h"

#include "DecodeScheduler.h"
#include "NativeImage.h"
#include "TileMessages.h"
#include "WindowFixtures.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace viewtest;
using Gdiplus::DecodeCache;
using Gdiplus::DecodeScheduler;

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kHidden = 4;
constexpr int kText = 5;
constexpr int kViewer = 6;
const QColor kColours[] = {QColor(200, 30, 30), QColor(30, 160, 40), QColor(40, 60, 210),
                           QColor(220, 200, 20)};

DecodeCache& Cache() {
    return DecodeCache::Instance();
}

DecodeScheduler& Scheduler() {
    return DecodeScheduler::Instance();
}

// Four tiles in a 2 x 2 grid over the left 40 % of the view, three pictures each, the first
// in that tile's colour; a hidden tile and a text slot with pictures too; a viewer slot, larger
// than the tiles, on the right.
void SaveGrid(const std::filesystem::path& path, int pictureWidth = 320) {
    LayoutFile file;
    file.Visible(0b1101111).TextSlots(1u << kText).Viewer(kViewer);
    for (int slot = 0; slot < 4; ++slot) {
        file.Place(slot, (slot % 2) * 200, (slot / 2) * 500, 200, 500)
            .Images(slot, {Png(pictureWidth, 240, kColours[slot]), Png(300, 200, Qt::black),
                           Png(280, 210, Qt::white)});
    }
    file.Place(kHidden, 0, 0, 100, 100).Images(kHidden, {Png(100, 100, Qt::gray)});
    file.Place(kText, 0, 900, 200, 100).Images(kText, {Png(100, 100, Qt::gray)});
    file.Place(kViewer, 400, 0, 600, 1000).Images(kViewer, {Png(90, 90, Qt::darkCyan)});
    file.Save(path);
}

Gdiplus::NativeImage& NativeOf(const CStatutImage& tile, int entry) {
    return *tile.m_apImages[static_cast<std::size_t>(entry)]->SharedNative();
}

// The size the tile's paint draws its current picture at, in device pixels.
QSize DrawnSize(const CStatutImage& tile) {
    Gdiplus::Image& image = *tile.m_apImages[static_cast<std::size_t>(tile.m_nCurrent)];
    const QRect area =
        tile.m_hWnd->rect().adjusted(TILE_MARGIN, TILE_MARGIN, -TILE_MARGIN, -TILE_MARGIN);
    Gdiplus::RectF picture(
        static_cast<Gdiplus::REAL>(area.x()), static_cast<Gdiplus::REAL>(area.y()),
        static_cast<Gdiplus::REAL>(area.width()), static_cast<Gdiplus::REAL>(area.height()));
    Gdiplus::RectF bounds;
    image.GetBounds(&bounds, nullptr);
    CStatutImage::FitImageRect(bounds, picture);
    const qreal ratio = tile.m_hWnd->devicePixelRatioF();
    return NativeOf(tile, tile.m_nCurrent)
        .DecodeSizeFor(QSizeF(picture.Width * ratio, picture.Height * ratio));
}

bool KeptAt(const CStatutImage& tile, int entry, QSize size) {
    return !Cache().Find(NativeOf(tile, entry).Id(), size).isNull();
}

class ViewDecoding : public testing::Test {
protected:
    void SetUp() override { SaveGrid(m_file); }
    void TearDown() override {
        Scheduler().SetPaused(false);
        Scheduler().WaitForIdle();
        Cache().SetBudget(DecodeCache::kDefaultBudgetBytes);
    }
    // The program's opening of a file (its document template), without letting any event (a
    // paint) run after it.
    void OpenWithoutEvents(const std::filesystem::path& path) {
        ASSERT_TRUE(m_harness.m_host.Open(QString::fromStdString(path.string())));
    }
    void ExpectTileColours() {
        const QImage shown = m_harness.Pixels();
        for (int slot = 0; slot < 4; ++slot) {
            const QPoint centre = m_harness.Geometry(m_harness.Tile(slot)).center();
            EXPECT_TRUE(fixtures::IsNear(shown.pixel(centre), kColours[slot], 2)) << slot;
        }
    }

    ViewHarness m_harness{kWidth, kHeight};
    std::filesystem::path m_file = m_harness.m_dir / "grid.qxv";
};

TEST_F(ViewDecoding, ALoadDecodesEveryShownTileOnceAtItsDrawnSizeAndThePaintUsesIt) {
    Scheduler().SetPaused(true);
    OpenWithoutEvents(m_file);
    // Asked for before any paint, at the size each tile will draw.
    for (int slot = 0; slot < 4; ++slot) {
        const CStatutImage& tile = m_harness.Tile(slot);
        EXPECT_NE(Scheduler().Underway(NativeOf(tile, 0).Id(), DrawnSize(tile)), nullptr) << slot;
    }
    Scheduler().SetPaused(false);
    Scheduler().WaitForIdle();
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_TRUE(KeptAt(m_harness.Tile(slot), 0, DrawnSize(m_harness.Tile(slot)))) << slot;
    }
    // The current pictures of the five tiles shown (the grid and the viewer slot) only: not
    // the hidden tile's, the text slot's, nor the other entries.
    EXPECT_EQ(Cache().GetCounters().decodes, 5u);
    EXPECT_EQ(Cache().EntryCount(), 5u);
    ExpectTileColours();
    EXPECT_EQ(Cache().GetCounters().decodes, 5u);
}

TEST_F(ViewDecoding, AResizeDuringDecodingAbandonsTheOldSizes) {
    Scheduler().SetPaused(true);
    OpenWithoutEvents(m_file);
    const QSize before = DrawnSize(m_harness.Tile(0));
    m_harness.m_view.MoveWindow(0, 0, kWidth / 2, kHeight / 2, TRUE);
    const QSize after = DrawnSize(m_harness.Tile(0));
    ASSERT_NE(before, after);
    Scheduler().SetPaused(false);
    Scheduler().WaitForIdle();
    EXPECT_FALSE(KeptAt(m_harness.Tile(0), 0, before));
    EXPECT_TRUE(KeptAt(m_harness.Tile(0), 0, after));
    EXPECT_EQ(Cache().GetCounters().decodes, 5u);
    ExpectTileColours();
    EXPECT_EQ(Cache().GetCounters().decodes, 5u);
}

TEST_F(ViewDecoding, AFileClosedWhileItsDecodesRunLeavesNoneOfThemKept) {
    // Large pictures, so that decodes are still running when the next file replaces them.
    const std::filesystem::path large = m_harness.m_dir / "large.qxv";
    SaveGrid(large, 2400);
    for (int round = 0; round < 3; ++round) {
        OpenWithoutEvents(large);
        OpenWithoutEvents(m_file);
    }
    Scheduler().WaitForIdle();
    // The last file's five pictures only: the large file's images are gone, and with them
    // whatever their decodes made.
    EXPECT_EQ(Cache().EntryCount(), 5u);
    ExpectTileColours();
}

TEST_F(ViewDecoding, AViewDestroyedWhileItsDecodesRunLeavesNothingBehind) {
    const std::filesystem::path large = m_harness.m_dir / "large.qxv";
    SaveGrid(large, 2400);
    {
        ViewHarness other(kWidth, kHeight);
        ASSERT_TRUE(other.m_host.Open(QString::fromStdString(large.string())));
    }
    Scheduler().WaitForIdle();
    EXPECT_EQ(Cache().EntryCount(), 0u);
}

TEST_F(ViewDecoding, AZoomAndAViewerCopyDecodeAtTheirNewSizeBeforeThePaint) {
    m_harness.Open(m_file);
    Scheduler().WaitForIdle();

    // The tile's own messages, handled at once, before any paint could run the decode.
    Scheduler().SetPaused(true);
    m_harness.m_view.SendMessage(UWM_TILE_ZOOM, m_harness.Tile(1).GetDlgCtrlID(), 0);
    ASSERT_EQ(m_harness.Geometry(m_harness.Tile(1)), m_harness.ClientRect());
    EXPECT_NE(
        Scheduler().Underway(NativeOf(m_harness.Tile(1), 0).Id(), DrawnSize(m_harness.Tile(1))),
        nullptr);
    Scheduler().SetPaused(false);
    m_harness.DoubleClick(m_harness.Tile(1)); // restores the layout
    Scheduler().WaitForIdle();

    Scheduler().SetPaused(true);
    m_harness.m_view.SendMessage(UWM_TILE_TO_VIEWER, m_harness.Tile(2).GetDlgCtrlID(), 0);
    const CStatutImage& viewer = m_harness.Tile(kViewer);
    ASSERT_EQ(viewer.m_apImages[0], m_harness.Tile(2).m_apImages[0]);
    EXPECT_NE(Scheduler().Underway(NativeOf(viewer, 0).Id(), DrawnSize(viewer)), nullptr);
    Scheduler().SetPaused(false);
    Scheduler().WaitForIdle();
    EXPECT_TRUE(KeptAt(viewer, 0, DrawnSize(viewer)));
    const auto decodes = Cache().GetCounters().decodes;
    const QPoint centre = m_harness.Geometry(viewer).center();
    EXPECT_TRUE(fixtures::IsNear(m_harness.PixelAt(centre), kColours[2], 2));
    EXPECT_EQ(Cache().GetCounters().decodes, decodes);
}

TEST_F(ViewDecoding, OpeningTheChooserDecodesTheThumbnailsInView) {
    m_harness.Open(m_file);
    Scheduler().WaitForIdle();
    const CStatutImage& tile = m_harness.Tile(0);
    m_harness.Click(tile.m_btnChooser);
    ASSERT_TRUE(m_harness.ChooserShown());
    Scheduler().WaitForIdle();
    // Entries 1 and 2 were never drawn: their thumbnails were decoded ahead, small.
    for (int entry = 1; entry <= 2; ++entry) {
        const QImage kept = Cache().FindLarger(NativeOf(tile, entry).Id(), QSize(1, 1));
        ASSERT_FALSE(kept.isNull()) << entry;
        EXPECT_LT(kept.width(), NativeOf(tile, entry).Size().width()) << entry;
    }
    const DecodeCache::Counters before = Cache().GetCounters();
    m_harness.Pixels();
    // The list's paint finds them at its size; only entry 0 is made from the tile's decode.
    EXPECT_EQ(Cache().GetCounters().decodes, before.decodes);
    EXPECT_LE(Cache().GetCounters().resamples, before.resamples + 1);
}

TEST_F(ViewDecoding, AOneImageCacheStillShowsEveryTile) {
    Cache().SetBudget(1);
    m_harness.Open(m_file);
    Scheduler().WaitForIdle();
    EXPECT_LE(Cache().EntryCount(), 1u);
    ExpectTileColours();
    EXPECT_LE(Cache().EntryCount(), 1u);
}

} // namespace
