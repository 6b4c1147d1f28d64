// Who keeps a tile's images alive: an owning tile frees them, a borrowing tile keeps them
// alive for as long as it shows them, and the badge comes from the program's resources.

#include "CStatutImage.h"
#include "ImageFixtures.h"
#include "ResourceIds.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

class TileLifetimeTest : public testing::Test {
protected:
    // The viewer copy: the images, the current index, the label and the alert flag, marked
    // borrowed.
    static void CopyIntoViewer(const CStatutImage& source, CStatutImage& viewer) {
        // Copying the shared pointers makes the viewer a second holder, so an image lives until
        // both tiles have let go of it.
        viewer.m_apImages = source.m_apImages;
        viewer.m_nCurrent = source.m_nCurrent;
        viewer.m_strLabel = source.m_strLabel;
        viewer.SetAlert(source.IsAlert());
        viewer.SetBorrowed(true);
    }

    // Returns a weak pointer so the test can watch the image's lifetime without keeping it alive
    // itself.
    std::weak_ptr<Gdiplus::Image> FillWithOneImage(CStatutImage& tile) {
        tile.m_apImages[0] = fixtures::MakeImage(fixtures::SolidPng(8, 8, Qt::red));
        return tile.m_apImages[0];
    }

    fixtures::ImagingSession m_session;
};

TEST_F(TileLifetimeTest, OwnerFreesItsImages) {
    // Held in an optional so reset can destroy the tile at a chosen point in the test.
    std::optional<CStatutImage> owner(std::in_place);
    const std::weak_ptr<Gdiplus::Image> image = FillWithOneImage(*owner);
    EXPECT_FALSE(owner->m_bBorrowed);
    owner.reset();
    EXPECT_TRUE(image.expired());
}

TEST_F(TileLifetimeTest, BorrowerKeepsImagesAliveAfterTheOwnerIsGone) {
    std::optional<CStatutImage> owner(std::in_place);
    std::optional<CStatutImage> viewer(std::in_place);
    const std::weak_ptr<Gdiplus::Image> image = FillWithOneImage(*owner);
    CopyIntoViewer(*owner, *viewer);
    EXPECT_TRUE(viewer->m_bBorrowed);

    owner.reset();
    // An assertion, so GetBounds below never runs on an image that has been freed.
    ASSERT_FALSE(image.expired()) << "the viewer still shows it";
    Gdiplus::RectF bounds;
    EXPECT_EQ(viewer->m_apImages[0]->GetBounds(&bounds, nullptr), Gdiplus::Ok);
    viewer.reset();
    EXPECT_TRUE(image.expired());
}

TEST_F(TileLifetimeTest, BorrowerGoingFirstLeavesTheOwnersImages) {
    std::optional<CStatutImage> owner(std::in_place);
    std::optional<CStatutImage> viewer(std::in_place);
    const std::weak_ptr<Gdiplus::Image> image = FillWithOneImage(*owner);
    CopyIntoViewer(*owner, *viewer);
    viewer.reset();
    EXPECT_FALSE(image.expired());
    // After the viewer is destroyed the owner holds the only reference: the viewer released its
    // copies and freed nothing the owner still holds.
    EXPECT_EQ(owner->m_apImages[0].use_count(), 1) << "the owner is the only holder left";
}

TEST_F(TileLifetimeTest, NewTileIsEmptyWithItsBadge) {
    const CStatutImage tile;
    for (const auto& image : tile.m_apImages) {
        EXPECT_EQ(image, nullptr);
    }
    EXPECT_EQ(tile.m_nCurrent, 0);
    EXPECT_FALSE(tile.m_bBorrowed);
    EXPECT_FALSE(tile.IsAlert());
    EXPECT_TRUE(tile.m_strLabel.isEmpty());
    // The badge is loaded when the tile is constructed; the test expects a 24 x 24 bitmap that can
    // report its bounds.
    ASSERT_NE(tile.m_pAlertIcon, nullptr);
    Gdiplus::RectF bounds;
    EXPECT_EQ(tile.m_pAlertIcon->GetBounds(&bounds, nullptr), Gdiplus::Ok);
    EXPECT_TRUE(bounds.Equals(Gdiplus::RectF(0, 0, 24, 24)));
}

TEST_F(TileLifetimeTest, MissingPngResourceLoadsNoBitmap) {
    // The test takes IDB_ALERT + 1000 as an id with no PNG resource: the load must give null there
    // and a bitmap for the badge's own id.
    EXPECT_EQ(CStatutImage::LoadPngResource(IDB_ALERT + 1000), nullptr);
    EXPECT_NE(CStatutImage::LoadPngResource(IDB_ALERT), nullptr);
}

} // namespace
