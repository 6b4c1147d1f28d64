// On screen no paint waits for a decode: the layout (background, tile frames, labels, badges)
// paints at once, a tile whose picture is not decoded yet shows its background in the picture's
// place, and repaints when its decode lands. Zoom and chooser draw what is held at once, then
// the sharp decode. The finished screen is the one a paint that waits makes. The pictures'
// bytes are read by their decodes, after the layout has painted, and only those drawn.

#include "ViewHarness.h"

#include "DecodeJob.h"
#include "DecodeScheduler.h"
#include "Graphics.h"
#include "NativeImage.h"
#include "TileMessages.h"
#include "WindowFixtures.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace viewtest;
using Gdiplus::DecodeCache;
using Gdiplus::DecodeScheduler;
using Gdiplus::Graphics;

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kTiles = 4;
constexpr int kChooserTile = 0;
constexpr int kChooserImages = 40;
const QColor kColours[kTiles] = {QColor(200, 30, 30), QColor(30, 160, 40), QColor(40, 60, 210),
                                 QColor(220, 200, 20)};
const QColor kBack(0xC0, 0xC0, 0xC0);

DecodeCache& Cache() {
    return DecodeCache::Instance();
}

DecodeScheduler& Scheduler() {
    return DecodeScheduler::Instance();
}

QColor EntryColour(int entry) {
    return QColor::fromHsv((entry * 29) % 360, 200, 200);
}

// Four labelled tiles in a row over the top half, slot 0 with an alert badge and several pages
// of pictures for the chooser, the others one picture each. Pictures are large enough to be
// decoded on the workers (a badge-sized one is drawn at once).
void SaveRow(const std::filesystem::path& path) {
    LayoutFile file;
    file.Visible(0b1111).Viewer(0).Alert(0);
    for (int slot = 0; slot < kTiles; ++slot) {
        file.Place(slot, slot * 250, 0, 250, 500).Fms(u"Lib" + U16(std::to_string(slot)), u"Label");
        std::vector<Bytes> images{Png(640, 480, kColours[slot])};
        for (int entry = 1; slot == kChooserTile && entry < kChooserImages; ++entry) {
            images.push_back(Png(600 + entry, 480, EntryColour(entry)));
        }
        file.Images(slot, images);
    }
    file.Save(path);
}

QRect PictureArea(const QRect& tile) {
    return tile.adjusted(TILE_MARGIN, TILE_MARGIN, -TILE_MARGIN, -TILE_MARGIN);
}

double ShareNear(const QImage& shot, const QRect& area, const QColor& colour) {
    int near = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            near += fixtures::IsNear(shot.pixel(x, y), colour, 3) ? 1 : 0;
        }
    }
    return area.isEmpty() ? 0 : static_cast<double>(near) / (area.width() * area.height());
}

class PendingPictures : public testing::Test {
protected:
    void SetUp() override {
        Cache().Clear();
        SaveRow(m_file);
    }
    void TearDown() override {
        Scheduler().SetPaused(false);
        Scheduler().WaitForIdle();
    }
    // Lets the decodes run, then the event loop until every tile has repainted its picture.
    void LetDecodesLand() {
        Scheduler().SetPaused(false);
        Scheduler().WaitForIdle();
        QElapsedTimer timer;
        timer.start();
        while (AnyTilePending() && timer.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
    bool AnyTilePending() {
        for (int slot = 0; slot < kTiles; ++slot) {
            if (m_harness.Tile(slot).IsPicturePending()) {
                return true;
            }
        }
        return false;
    }
    QRect TileRect(int slot) { return m_harness.Geometry(m_harness.Tile(slot)); }

    const Graphics::PendingPicturesScope m_drawHeld{Graphics::PendingPictures::DrawHeld};
    ViewHarness m_harness{kWidth, kHeight};
    std::filesystem::path m_file = m_harness.m_dir / "row.qxv";
};

TEST_F(PendingPictures, TheLayoutPaintsBeforeAnyDecodeAndEachTileRepaintsWhenItsDecodeLands) {
    Scheduler().SetPaused(true);
    ASSERT_TRUE(m_harness.Open(m_file));
    const QImage pending = m_harness.Pixels();
    for (int slot = 0; slot < kTiles; ++slot) {
        const QRect area = PictureArea(TileRect(slot));
        // Not decoded on this thread: the paint did not wait for it.
        const auto id = m_harness.Tile(slot).m_apImages[0]->DecodeId();
        EXPECT_TRUE(Cache().FindLarger(id, QSize(1, 1)).isNull()) << slot;
        EXPECT_TRUE(m_harness.Tile(slot).IsPicturePending()) << slot;
        // The picture's place shows the tile's background; the label box is there already.
        EXPECT_GT(ShareNear(pending, area, kBack), 0.8) << slot;
        EXPECT_LT(ShareNear(pending, area, kColours[slot]), 0.01) << slot;
        EXPECT_GT(ShareNear(pending, area, Qt::white), 0.001) << slot;
    }
    // The badge of slot 0, drawn at once in the picture area's bottom-right corner.
    const QRect area0 = PictureArea(TileRect(0));
    const QRect badge(area0.right() - 23, area0.bottom() - 23, 24, 24);
    EXPECT_LT(ShareNear(pending, badge, kBack), 0.7);

    LetDecodesLand();
    EXPECT_FALSE(AnyTilePending());
    const QImage landed = m_harness.Pixels();
    for (int slot = 0; slot < kTiles; ++slot) {
        // The picture fills the area's width and a third of its height.
        EXPECT_GT(ShareNear(landed, PictureArea(TileRect(slot)), kColours[slot]), 0.3) << slot;
    }
}

TEST_F(PendingPictures, TheFinishedScreenIsTheOneAPaintThatWaitsMakes) {
    ASSERT_TRUE(m_harness.Open(m_file));
    LetDecodesLand();
    const QImage landed = m_harness.Pixels();
    Cache().Clear();
    {
        const Graphics::PendingPicturesScope waits(Graphics::PendingPictures::Wait);
        m_harness.m_view.GetSafeHwnd()->update();
        for (int slot = 0; slot < kTiles; ++slot) {
            m_harness.Tile(slot).GetSafeHwnd()->update();
        }
        const QImage waited = m_harness.Pixels();
        EXPECT_GT(Cache().GetCounters().decodes, 0u);
        EXPECT_EQ(waited, landed);
    }
}

TEST_F(PendingPictures, AZoomDrawsTheHeldDecodeAtOnceThenTheSharpOne) {
    ASSERT_TRUE(m_harness.Open(m_file));
    LetDecodesLand();
    const auto decodes = Cache().GetCounters().decodes;
    Scheduler().SetPaused(true);
    m_harness.DoubleClick(m_harness.Tile(1));
    ASSERT_EQ(TileRect(1), m_harness.ClientRect());
    const QImage zoomed = m_harness.Pixels();
    // The tile-sized decode, scaled up, at once: no decode ran here.
    EXPECT_EQ(Cache().GetCounters().decodes, decodes);
    EXPECT_TRUE(m_harness.Tile(1).IsPicturePending());
    EXPECT_GT(ShareNear(zoomed, PictureArea(TileRect(1)), kColours[1]), 0.5);
    LetDecodesLand();
    EXPECT_FALSE(m_harness.Tile(1).IsPicturePending());
    EXPECT_GT(Cache().GetCounters().decodes, decodes);
}

TEST_F(PendingPictures, TheChooserOpensAtOnceAndAsksAheadForThePageBelow) {
    ASSERT_TRUE(m_harness.Open(m_file));
    LetDecodesLand();
    const auto decodes = Cache().GetCounters().decodes;
    Scheduler().SetPaused(true);
    m_harness.Click(m_harness.Tile(kChooserTile).m_btnChooser);
    ASSERT_TRUE(m_harness.ChooserShown());
    CListeImages& chooser = m_harness.Chooser();
    CRect item;
    ASSERT_NE(chooser.GetItemRect(1, &item), LB_ERR);
    const QRect listRect = m_harness.Geometry(chooser);
    const QImage opened = m_harness.Pixels();
    EXPECT_EQ(Cache().GetCounters().decodes, decodes);
    const QPoint itemCentre =
        listRect.topLeft() + QPoint((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    EXPECT_FALSE(fixtures::IsNear(opened.pixel(itemCentre), EntryColour(1), 3));

    LetDecodesLand();
    QElapsedTimer timer;
    timer.start();
    QImage shown = m_harness.Pixels();
    while (!fixtures::IsNear(shown.pixel(itemCentre), EntryColour(1), 3) &&
           timer.elapsed() < 5000) {
        shown = m_harness.Pixels();
    }
    EXPECT_TRUE(fixtures::IsNear(shown.pixel(itemCentre), EntryColour(1), 3));
    // The items in view and the page after them were decoded; the last ones, further down,
    // were not.
    CRect client;
    chooser.GetClientRect(&client);
    int lastInView = 0;
    while (lastInView + 1 < kChooserImages &&
           chooser.GetItemRect(lastInView + 1, &item) != LB_ERR && item.top < client.bottom) {
        ++lastInView;
    }
    const int perPage = client.Height() / std::max(1, item.Height()) + 1;
    ASSERT_LT(lastInView + perPage + 1, kChooserImages);
    const CStatutImage& tile = m_harness.Tile(kChooserTile);
    for (int entry = 1; entry < kChooserImages; ++entry) {
        const auto id = tile.m_apImages[static_cast<std::size_t>(entry)]->DecodeId();
        const bool kept = !Cache().FindLarger(id, QSize(1, 1)).isNull();
        if (entry <= lastInView + 1) {
            EXPECT_TRUE(kept) << entry << ", in view up to " << lastInView;
        } else if (entry > lastInView + perPage + 1) {
            EXPECT_FALSE(kept) << entry << ", in view up to " << lastInView;
        }
    }
}

// The first thumbnail in view that is not decoded yet (picture 0 is the tile's own, kept) is
// the one the person waits for: it starts first, and no other decode starts beside it.
TEST_F(PendingPictures, TheChooserDecodesItsFirstMissingThumbnailAloneBeforeTheOthers) {
    ASSERT_TRUE(m_harness.Open(m_file));
    LetDecodesLand();
    const CStatutImage& tile = m_harness.Tile(kChooserTile);
    const auto awaited = tile.m_apImages[1]->DecodeId();
    std::mutex startsMutex;
    std::vector<std::pair<std::uint64_t, bool>> starts; // image, awaited one kept by then
    struct Probe {
        explicit Probe(std::function<void(const Gdiplus::DecodeJob&)> probe) {
            Scheduler().SetStartProbe(std::move(probe));
        }
        ~Probe() { Scheduler().SetStartProbe(nullptr); }
    } const probe([&](const Gdiplus::DecodeJob& job) {
        const bool kept = !Cache().FindLarger(awaited, QSize(1, 1)).isNull();
        const std::lock_guard lock(startsMutex);
        starts.emplace_back(job.ImageId(), kept);
    });
    Scheduler().SetPaused(true);
    m_harness.Click(m_harness.Tile(kChooserTile).m_btnChooser);
    ASSERT_TRUE(m_harness.ChooserShown());
    LetDecodesLand();

    ASSERT_GT(starts.size(), 2u);
    EXPECT_EQ(starts[0].first, awaited);
    for (std::size_t k = 1; k < starts.size(); ++k) {
        EXPECT_TRUE(starts[k].second) << "decode " << k << " started before the first landed";
    }
}

} // namespace

namespace {

// Bytes this process has read from files so far, all threads together (the kernel's count).
std::uint64_t BytesReadByProcess() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    return 0;
}

// A photograph-like JPEG: noise, so that it is far larger than its header.
Bytes NoiseJpeg(int width, int height, std::uint32_t seed) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = 0xFF000000u | (seed >> 8);
        }
    }
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "jpeg", 90);
    return Bytes(encoded.begin(), encoded.end());
}

// Four tiles whose first picture is drawn, each with five retakes behind it that are not: a
// load reads none of the pictures' bytes (only each drawn JPEG's header), the layout paints,
// then each drawn picture is read by its decode; the retakes are never read.
TEST_F(PendingPictures, NothingIsReadThatIsNotDrawnAndNothingBeforeTheLayoutPaints) {
    constexpr int kRetakes = 5;
    LayoutFile file;
    file.Visible(0b1111);
    std::uint64_t drawnBytes = 0;
    std::uint64_t retakeBytes = 0;
    for (int slot = 0; slot < kTiles; ++slot) {
        file.Place(slot, slot * 250, 0, 250, 500);
        std::vector<Bytes> pictures;
        for (int k = 0; k <= kRetakes; ++k) {
            pictures.push_back(NoiseJpeg(640, 480, static_cast<std::uint32_t>(slot * 10 + k)));
            (k == 0 ? drawnBytes : retakeBytes) += pictures.back().size();
        }
        file.Images(slot, pictures);
    }
    const std::filesystem::path path = m_harness.m_dir / "retakes.qxv";
    file.Save(path);
    const std::uint64_t headers = kTiles * Gdiplus::NativeImage::kHeaderPrefixBytes;
    ASSERT_GT(drawnBytes, 2 * headers);
    // Room for the header text and anything else the process reads meanwhile.
    constexpr std::uint64_t kSlack = 256 * 1024;

    Scheduler().SetPaused(true);
    const std::uint64_t before = BytesReadByProcess();
    ASSERT_TRUE(m_harness.Open(path));
    const QImage pending = m_harness.Pixels();
    const std::uint64_t atLayout = BytesReadByProcess() - before;
    EXPECT_LE(atLayout, headers + kSlack) << "of " << drawnBytes << " drawn";
    for (int slot = 0; slot < kTiles; ++slot) {
        EXPECT_TRUE(m_harness.Tile(slot).IsPicturePending()) << slot;
        EXPECT_GT(ShareNear(pending, PictureArea(TileRect(slot)), kBack), 0.8) << slot;
    }

    LetDecodesLand();
    EXPECT_FALSE(AnyTilePending());
    const std::uint64_t afterDecodes = BytesReadByProcess() - before;
    EXPECT_GE(afterDecodes, drawnBytes);
    EXPECT_LE(afterDecodes, drawnBytes + headers + kSlack) << "of " << retakeBytes << " retakes";
}

} // namespace
