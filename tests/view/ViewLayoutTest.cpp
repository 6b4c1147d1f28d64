// Placement of the slots over the view: rounding, masks, resizes, the background.
#include "ViewHarness.h"

#include "CDuvedozovoReaderApp.h"
#include "CSingleDocTemplate.h"

#include "WindowFixtures.h"

#include <gtest/gtest.h>
#include <memory>

using namespace viewtest;

namespace {

struct PlacementCase {
    const char* name;
    int x, y, cx, cy; // thousandths
    QRect expected;   // pixels, in a 1001 x 799 client area
};

// 1001 x 799 makes most products fall between pixels, halves included.
const PlacementCase kPlacements[] = {
    {"Origin", 0, 0, 100, 100, QRect(0, 0, 100, 80)},               // 79.9 rounds up
    {"HalvesAwayFromZero", 500, 500, 1, 10, QRect(501, 400, 1, 8)}, // 500.5, 399.5, 7.99
    {"SmallValues", 2, 2, 2, 2, QRect(2, 2, 2, 2)},                 // 2.002, 1.598
    {"Negative", -1, -500, 10, -10, QRect(-1, -400, 10, 0)},        // -399.5; no negative size
    {"Whole", 0, 0, 1000, 1000, QRect(0, 0, 1001, 799)},
    {"PastTheEdge", 900, 900, 300, 300, QRect(901, 719, 300, 240)}, // 239.7
};

class SlotPlacement : public testing::TestWithParam<PlacementCase> {};

// Each value is scaled by the client size over 1000 and rounded half away from zero: in
// HalvesAwayFromZero, 500 × 1001 / 1000 = 500.5 gives 501 and 500 × 799 / 1000 = 399.5 gives 400.
// Negative's height of −7.99 ends as 0 rather than a negative size.
TEST_P(SlotPlacement, ScalesThousandthsToTheClientArea) {
    const PlacementCase& c = GetParam();
    ViewHarness harness(1001, 799);
    const auto file = harness.m_dir / "place.qxv";
    // Both slots are visible, with slot 1 marked as text. They share one rectangle, so the image
    // tile and the text box are held to the same rounding.
    LayoutFile()
        .Visible(0b11)
        .TextSlots(0b10)
        .Place(0, c.x, c.y, c.cx, c.cy)
        .Place(1, c.x, c.y, c.cx, c.cy)
        .Save(file);
    harness.Open(file);
    EXPECT_EQ(harness.Geometry(harness.Tile(0)), c.expected) << "image tile";
    EXPECT_EQ(harness.Geometry(harness.Text(1)), c.expected) << "text box";
}

// Each instance is named after its case, so a failure reads as, for example,
// Rounding/SlotPlacement.ScalesThousandthsToTheClientArea/Negative.
INSTANTIATE_TEST_SUITE_P(Rounding, SlotPlacement, testing::ValuesIn(kPlacements),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ViewLayout, MasksChooseWhatEachSlotShows) {
    ViewHarness harness;
    const auto file = harness.m_dir / "masks.qxv";
    // Slot 0 an image, 1 a text, 2 hidden although a text slot, 3 hidden, 63 shown (the sign
    // bit of the mask).
    LayoutFile file1;
    // The mask is built from a 64-bit one so that the shift can reach bit 63.
    file1.Visible((std::uint64_t{1} << 63) | 0b11).TextSlots(0b110);
    for (int slot : {0, 1, 2, 3, 63}) {
        file1.Place(slot, 10 * slot, 0, 100, 100);
    }
    file1.Save(file);
    harness.Open(file);
    // Slot 4 is neither placed nor visible, so both its windows must stay hidden as well.
    const struct {
        int slot;
        bool tile;
        bool text;
    } expected[] = {{0, true, false},  {1, false, true},  {2, false, false},
                    {3, false, false}, {4, false, false}, {63, true, false}};
    for (const auto& e : expected) {
        EXPECT_EQ(harness.Tile(e.slot).IsWindowVisible() != FALSE, e.tile) << "tile " << e.slot;
        EXPECT_EQ(harness.Text(e.slot).IsWindowVisible() != FALSE, e.text) << "text " << e.slot;
    }
}

// At 640 × 480, slot 1's 250, 500, 500, 250 thousandths give 160, 240, 320, 120 pixels. After the
// resize to 400 × 300, the same thousandths give 100, 150, 200, 75.
TEST(ViewLayout, WholeRectangleCoversTheClientAreaAndFollowsResizes) {
    ViewHarness harness(640, 480);
    const auto file = harness.m_dir / "whole.qxv";
    LayoutFile().Visible(0b11).Place(0, 0, 0, 1000, 1000).Place(1, 250, 500, 500, 250).Save(file);
    harness.Open(file);
    EXPECT_EQ(harness.Geometry(harness.Tile(0)), harness.ClientRect());
    EXPECT_EQ(harness.Geometry(harness.Tile(1)), QRect(160, 240, 320, 120));

    harness.m_view.MoveWindow(0, 0, 400, 300, TRUE);
    // This lets the layout that the resize triggers run before the geometry is read.
    fixtures::ProcessPending();
    EXPECT_EQ(harness.Geometry(harness.Tile(0)), QRect(0, 0, 400, 300));
    EXPECT_EQ(harness.Geometry(harness.Tile(1)), QRect(100, 150, 200, 75));
}

TEST(ViewLayout, ResizeBeforeTheFirstInitialUpdateDoesNothing) {
    // The frame and view as the program's template makes them, before any document is opened
    // into them: the frame places its view (a resize) before the first initial update.
    fixtures::ImagingSession imaging;
    const std::unique_ptr<CSingleDocTemplate> pTemplate(CDuvedozovoReaderApp::NewDocTemplate());
    const std::unique_ptr<CDocument> pDocument(pTemplate->CreateNewDocument());
    const std::unique_ptr<CFrameWnd> pFrame(pTemplate->CreateNewFrame(pDocument.get()));
    ASSERT_NE(pFrame, nullptr);
    auto* pView = dynamic_cast<RIduzevoderOdorirOzuv*>(pFrame->GetActiveView());
    ASSERT_NE(pView, nullptr);
    // A visible slot with a rectangle means a resize that laid out the slots would have a tile to
    // create.
    pView->m_qwVisibleMask = 1;
    pView->m_aRects[0] = qxv::QxvRect{0, 0, 500, 500};
    pFrame->MoveWindow(0, 0, 300, 200, TRUE);
    pView->MoveWindow(0, 0, 250, 150, TRUE);
    fixtures::ProcessPending();
    // There is no tile window by control ID or by handle, and no chooser window: the resize
    // created nothing.
    EXPECT_EQ(pView->GetDlgItem(static_cast<int>(IDC_TILE_FIRST)), nullptr);
    EXPECT_EQ(pView->m_aTiles[0].GetSafeHwnd(), nullptr);
    EXPECT_EQ(pView->m_wndChooser.GetSafeHwnd(), nullptr);
    // The view is detached from the document before the unique pointers release the frame, the
    // document and the template, in that order.
    pDocument->RemoveView(pView);
}

TEST(ViewLayout, BackgroundIsTheFilesColourElseLightGrey) {
    ViewHarness harness(200, 100);
    harness.OpenUntitled();
    EXPECT_EQ(QColor(harness.PixelAt(QPoint(100, 50))), QColor(192, 192, 192));

    const auto file = harness.m_dir / "back.qxv";
    // 0x00BBGGRR: red 0x10, green 0x20, blue 0x30.
    LayoutFile().Visible(1).Fms(u"Back", u"3153936").Place(0, 0, 0, 500, 500).Save(file);
    harness.Open(file);
    // The tile covers only 0..100 × 0..50 of the 200 × 100 view, so (150, 75) is bare background.
    EXPECT_EQ(QColor(harness.PixelAt(QPoint(150, 75))), QColor(0x10, 0x20, 0x30));
    // The tile keeps the colour as the raw 0x00BBGGRR value read from the file.
    EXPECT_EQ(harness.Tile(0).m_crBack, 3153936u);
}

} // namespace
