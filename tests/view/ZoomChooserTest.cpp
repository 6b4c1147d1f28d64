// What a user does on the tiles, with real mouse events: zoom and restore, the viewer slot,
// and the image chooser.
#include "ViewHarness.h"

#include "TileMessages.h"
#include "WindowFixtures.h"

#include <QAbstractScrollArea>
#include <QWidget>

#include <gtest/gtest.h>

using namespace viewtest;

namespace {

// Placements in the layout file use a 1000 by 1000 space that the view scales to its client area,
// so at 800 by 600 x is multiplied by 0.8 and y by 0.6: for example, kWide's (0, 0, 500, 500)
// becomes 400 x 300.
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kWide = 0;       // 400 x 300 at the top left, red, green, blue images
constexpr int kNarrowHigh = 1; // 80 x 120 at (480, 60)
constexpr int kNarrowLow = 2;  // 80 x 120 at (600, 420)
constexpr int kViewer = 3;     // 100 x 300 at (700, 0)
constexpr int kText = 4;

// Square images, so a fitted picture covers the middle of its tile.
void SaveUserFile(const std::filesystem::path& path, int viewerSlot) {
    // Slot 4 is a text slot, so only slots 0 to 3 carry images. The Fms label and the alert are
    // set on kWide, and a pick later shows whether they reach the viewer. kText at (0, 900, 200,
    // 100) becomes (0, 540, 160, 60).
    LayoutFile()
        .Visible(0b11111)
        .TextSlots(1u << kText)
        .Viewer(viewerSlot)
        .Place(kWide, 0, 0, 500, 500)
        .Place(kNarrowHigh, 600, 100, 100, 200)
        .Place(kNarrowLow, 750, 700, 100, 200)
        .Place(kViewer, 875, 0, 125, 500)
        .Place(kText, 0, 900, 200, 100)
        .Fms(u"Lib0", u"Wide")
        .Alert(kWide)
        .Images(kWide, {Png(40, 40, Qt::red), Png(41, 41, Qt::green), Png(42, 42, Qt::blue)})
        .Images(kNarrowHigh, {Png(50, 50, Qt::yellow), Png(51, 51, Qt::cyan)})
        .Images(kNarrowLow, {Png(60, 60, Qt::magenta), Png(61, 61, Qt::darkGreen)})
        .Images(kViewer, {Png(70, 70, Qt::white)})
        .Save(path);
}

// Each test opens the same five-tile file with kViewer as the viewer slot, at 800 by 600.
class UserActions : public testing::Test {
protected:
    void SetUp() override {
        SaveUserFile(m_file, kViewer);
        m_harness.Open(m_file);
    }
    // The chooser list is a child of the view, so its geometry is in view coordinates, like the
    // tiles'.
    QRect ListRect() const { return m_harness.Geometry(m_harness.m_view.m_wndChooser); }
    // Every tile's chooser button is taken to have the same height, so kWide's button serves all
    // placement cases.
    int ButtonHeight() { return m_harness.Tile(kWide).m_btnChooser.m_hWnd->height(); }
    QColor ColourAt(QPoint point) const { return QColor(m_harness.PixelAt(point)); }
    QPoint CentreOf(int slot) { return m_harness.Geometry(m_harness.Tile(slot)).center(); }

    // m_harness is declared before m_file, so it is built first; m_file's initializer reads
    // m_harness.m_dir.
    ViewHarness m_harness{kWidth, kHeight};
    std::filesystem::path m_file = m_harness.m_dir / "user.qxv";
};

TEST_F(UserActions, DoubleClickCopiesZoomsAndCopiesAgainThenRestores) {
    // Cleared so the comparison sees only the messages that the double click produces.
    m_harness.m_view.m_tileMessages.clear();
    m_harness.DoubleClick(m_harness.Tile(kWide));
    const std::vector<std::pair<UINT, WPARAM>> expected = {
        {UWM_TILE_TO_VIEWER, 1000}, {UWM_TILE_ZOOM, 1000}, {UWM_TILE_TO_VIEWER, 1000}};
    EXPECT_EQ(m_harness.m_view.m_tileMessages, expected);
    EXPECT_EQ(m_harness.Geometry(m_harness.Tile(kWide)), m_harness.ClientRect());
    // The zoomed tile lies above the others: its red picture covers the narrow tile.
    EXPECT_EQ(ColourAt(QPoint(520, 120)), QColor(Qt::red));
    // Both tiles hold the same shared image object, not two equal images.
    EXPECT_EQ(m_harness.Tile(kViewer).m_apImages[0], m_harness.Tile(kWide).m_apImages[0]);

    m_harness.DoubleClick(m_harness.Tile(kWide));
    EXPECT_EQ(m_harness.Geometry(m_harness.Tile(kWide)), QRect(0, 0, 400, 300));
    // The centre of kNarrowHigh, (519, 119), is yellow again only if the wide tile no longer
    // covers it.
    EXPECT_EQ(ColourAt(CentreOf(kNarrowHigh)), QColor(Qt::yellow));
}

TEST_F(UserActions, ZoomAndRestoreCloseAnOpenChooser) {
    m_harness.Click(m_harness.Tile(kNarrowHigh).m_btnChooser);
    ASSERT_TRUE(m_harness.ChooserShown());
    m_harness.DoubleClick(m_harness.Tile(kNarrowLow));
    EXPECT_FALSE(m_harness.ChooserShown()) << "zoom";
    ASSERT_EQ(m_harness.Geometry(m_harness.Tile(kNarrowLow)), m_harness.ClientRect());

    m_harness.Click(m_harness.Tile(kNarrowLow).m_btnChooser);
    ASSERT_TRUE(m_harness.ChooserShown());
    // The click lands at (300, 300) inside the zoomed tile, far from where the tile lies when
    // restored.
    m_harness.DoubleClick(m_harness.Tile(kNarrowLow), QPoint(300, 300));
    EXPECT_FALSE(m_harness.ChooserShown()) << "restore";
    EXPECT_EQ(m_harness.Geometry(m_harness.Tile(kNarrowLow)), QRect(600, 420, 80, 120));
}

TEST_F(UserActions, ResizeWhileZoomedPutsEverySlotBackAndTheListStays) {
    m_harness.DoubleClick(m_harness.Tile(kWide));
    m_harness.Click(m_harness.Tile(kWide).m_btnChooser);
    ASSERT_TRUE(m_harness.ChooserShown());
    const QRect list = ListRect();
    // The view shrinks to 400 x 300 while zoomed. ProcessPending lets the queued layout run before
    // the checks.
    m_harness.m_view.MoveWindow(0, 0, 400, 300, TRUE);
    fixtures::ProcessPending();
    // The zoom is dropped: 500 x 500 layout units at 0.4 by 0.3 give 200 x 150.
    EXPECT_EQ(m_harness.Geometry(m_harness.Tile(kWide)), QRect(0, 0, 200, 150));
    EXPECT_TRUE(m_harness.ChooserShown());
    // The list keeps the rectangle it had before the resize.
    EXPECT_EQ(ListRect(), list);
}

struct PlacementCase {
    const char* name;
    int slot;
    // The list's rectangle from the tile's and the button's height.
    QRect (*expected)(QRect tile, int button);
};

const PlacementCase kPlacements[] = {
    {"WideTileGetsAnEighthAtItsRightEdge", kWide,
     [](QRect tile, int button) {
         // For kWide (0, 0, 400, 300): the left edge is 399 + 1 - 100 = 300, the top is button +
         // 1, and the bottom is 594, which is 5 pixels above the view's bottom edge.
         return QRect(QPoint(tile.right() + 1 - kWidth / 8, tile.top() + button + 1),
                      QPoint(tile.right(), kHeight - 5 - 1));
     }},
    {"NarrowTileInTheUpperHalfGetsItBelowItsButton", kNarrowHigh,
     [](QRect tile, int button) {
         // For kNarrowHigh (480, 60, 80, 120): the list starts at x 480, y 60 + button, width 80,
         // and runs to the view's bottom edge.
         return QRect(tile.left(), tile.top() + button, tile.width(),
                      kHeight - tile.top() - button);
     }},
    {"NarrowTileInTheLowerHalfGetsItAboveFromTheTop", kNarrowLow,
     [](QRect tile, int) {
         // For kNarrowLow (600, 420, 80, 120): the list runs from the top of the view down to the
         // tile's top, giving (600, 0, 80, 420).
         return QRect(tile.left(), 0, tile.width(), tile.top());
     }},
};

class ChooserPlacement : public UserActions, public testing::WithParamInterface<PlacementCase> {};

TEST_P(ChooserPlacement, ListSitsBesideTheTile) {
    const PlacementCase& c = GetParam();
    m_harness.Click(m_harness.Tile(c.slot).m_btnChooser);
    EXPECT_TRUE(m_harness.ChooserShown());
    EXPECT_EQ(ListRect(), c.expected(m_harness.Geometry(m_harness.Tile(c.slot)), ButtonHeight()));
    // The list gets one item per image: three for kWide and two for each narrow tile.
    EXPECT_EQ(m_harness.Chooser().GetCount(), 2 + (c.slot == kWide ? 1 : 0));
    // The list records the tile id of the tile whose button opened it.
    EXPECT_EQ(m_harness.Chooser().GetTileId(), 1000 + c.slot);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChooserPlacement, testing::ValuesIn(kPlacements),
                         [](const auto& info) { return std::string(info.param.name); });

// The list is made hidden while the main frame is not yet shown at start-up; showing the
// frame must not show it, or the first press of a chooser button would close it instead.
TEST(ChooserList, StaysHiddenUntilAButtonOpensIt) {
    ViewHarness harness(kWidth, kHeight);
    // The list window exists before any file is open.
    ASSERT_NE(harness.Chooser().GetSafeHwnd(), nullptr);
    EXPECT_FALSE(harness.ChooserShown());
    const auto file = harness.m_dir / "user.qxv";
    SaveUserFile(file, kViewer);
    ASSERT_TRUE(harness.Open(file));
    EXPECT_FALSE(harness.ChooserShown());
    harness.Click(harness.Tile(kWide).m_btnChooser);
    EXPECT_TRUE(harness.ChooserShown());
}

TEST_F(UserActions, SameButtonTogglesAndAnotherButtonMovesAndRefills) {
    CButton& wideButton = m_harness.Tile(kWide).m_btnChooser;
    m_harness.Click(wideButton);
    EXPECT_TRUE(m_harness.ChooserShown());
    // A second press on the same button hides the list, and a third shows it again.
    m_harness.Click(wideButton);
    EXPECT_FALSE(m_harness.ChooserShown());
    m_harness.Click(wideButton);
    EXPECT_TRUE(m_harness.ChooserShown());
    EXPECT_EQ(m_harness.Chooser().GetCount(), 3);

    // A press on another tile's button leaves the list shown but moves it to that tile and refills
    // it with that tile's two images.
    m_harness.Click(m_harness.Tile(kNarrowHigh).m_btnChooser);
    EXPECT_TRUE(m_harness.ChooserShown());
    EXPECT_EQ(m_harness.Chooser().GetCount(), 2);
    EXPECT_EQ(m_harness.Chooser().m_pTile, &m_harness.Tile(kNarrowHigh));
    EXPECT_EQ(ListRect().left(), m_harness.Geometry(m_harness.Tile(kNarrowHigh)).left());
}

TEST_F(UserActions, ListHasOneItemPerImageUpToTheFirstGapAndSelectsTheCurrent) {
    CStatutImage& tile = m_harness.Tile(kWide);
    // Images sit at entries 0, 1 and 3. Counting stops at the empty entry 2, so the list gets 2
    // items.
    tile.m_apImages[3] = tile.m_apImages[2];
    tile.m_apImages[2].reset(); // entries 0, 1 and 3
    tile.m_nCurrent = 1;
    m_harness.Click(tile.m_btnChooser);
    EXPECT_EQ(m_harness.Chooser().GetCount(), 2);
    EXPECT_EQ(m_harness.Chooser().GetCurSel(), 1);
}

TEST_F(UserActions, ListDrawsSquareThumbnailsInARingWithTheSelectionHighlighted) {
    m_harness.Click(m_harness.Tile(kWide).m_btnChooser);
    CListeImages& list = m_harness.Chooser();
    const auto* area = static_cast<QAbstractScrollArea*>(list.m_hWnd);
    // GetItemRect gives viewport coordinates, so item rectangles are shifted by the viewport's
    // origin in the view before pixels are read.
    const QPoint origin = area->viewport()->mapTo(m_harness.m_view.m_hWnd, QPoint(0, 0));
    EXPECT_EQ(list.GetItemHeight(0), area->viewport()->width()); // square items
    const QImage pixels = m_harness.Pixels();
    const QColor ring(0x87, 0x87, 0x87);
    // The selected item's inner frame uses the system highlight colour, split into its red, green
    // and blue parts.
    const QColor highlight(GetRValue(GetSysColor(COLOR_HIGHLIGHT)),
                           GetGValue(GetSysColor(COLOR_HIGHLIGHT)),
                           GetBValue(GetSysColor(COLOR_HIGHLIGHT)));
    const QColor images[] = {Qt::red, Qt::green, Qt::blue};
    for (int k = 0; k < 3; ++k) {
        CRect item;
        ASSERT_NE(list.GetItemRect(k, &item), LB_ERR);
        const QRect rect =
            QRect(item.left, item.top, item.Width(), item.Height()).translated(origin);
        // An item that reaches below the captured image cannot be sampled, and neither can any
        // item after it, so the loop stops there.
        if (rect.bottom() >= pixels.height()) {
            break;
        }
        EXPECT_EQ(QColor(pixels.pixel(rect.center())), images[k]) << "item " << k;
        // The leftmost pixel of each item is the grey ring; the pixel one to its right is the
        // highlight only for item 0, the current image.
        EXPECT_EQ(QColor(pixels.pixel(rect.left(), rect.center().y())), ring) << "item " << k;
        EXPECT_EQ(QColor(pixels.pixel(rect.left() + 1, rect.center().y())),
                  k == 0 ? highlight : ring)
            << "item " << k;
    }
}

TEST_F(UserActions, PickShowsTheImageHidesTheListAndCopiesTheTile) {
    m_harness.Click(m_harness.Tile(kWide).m_btnChooser);
    // Item 2 is kWide's blue image.
    m_harness.ClickChooserItem(2);
    EXPECT_FALSE(m_harness.ChooserShown());
    EXPECT_EQ(m_harness.Tile(kWide).m_nCurrent, 2);
    EXPECT_EQ(ColourAt(CentreOf(kWide)), QColor(Qt::blue));
    CStatutImage& viewer = m_harness.Tile(kViewer);
    EXPECT_EQ(viewer.m_nCurrent, 2);
    EXPECT_EQ(viewer.m_apImages[2], m_harness.Tile(kWide).m_apImages[2]);
    EXPECT_EQ(ColourAt(CentreOf(kViewer)), QColor(Qt::blue));
    // The viewer takes kWide's label, alert and current index along with the shared image, and is
    // marked as borrowed.
    EXPECT_EQ(viewer.m_strLabel, QStringLiteral("Wide"));
    EXPECT_TRUE(viewer.IsAlert());
    EXPECT_TRUE(viewer.m_bBorrowed);

    // One press opens the list again after a pick.
    m_harness.Click(m_harness.Tile(kWide).m_btnChooser);
    EXPECT_TRUE(m_harness.ChooserShown());
    // The list selects the image picked before.
    EXPECT_EQ(m_harness.Chooser().GetCurSel(), 2);
}

TEST_F(UserActions, ClickOnTheViewerTileCopiesItOntoItself) {
    const auto own = m_harness.Tile(kViewer).m_apImages[0];
    // The button is shown first, so the check below shows that the click hides it.
    m_harness.Tile(kViewer).m_btnChooser.ShowWindow(SW_SHOW);
    m_harness.Click(m_harness.Tile(kViewer));
    CStatutImage& viewer = m_harness.Tile(kViewer);
    // Copying onto itself keeps the viewer's own image object and still sets the borrowed flag.
    EXPECT_EQ(viewer.m_apImages[0], own);
    EXPECT_FALSE(viewer.m_btnChooser.IsWindowVisible());
    EXPECT_TRUE(viewer.m_bBorrowed);
    EXPECT_EQ(ColourAt(CentreOf(kViewer)), QColor(Qt::white));
}

TEST_F(UserActions, NewFileDetachesTheListAndAPickThenChangesNothing) {
    m_harness.Click(m_harness.Tile(kWide).m_btnChooser);
    // Reopening the file while the list is shown leaves the list on screen, with no tile attached.
    m_harness.Open(m_file);
    EXPECT_EQ(m_harness.Chooser().m_pTile, nullptr);
    EXPECT_TRUE(m_harness.ChooserShown());
    const auto viewerImage = m_harness.Tile(kViewer).m_apImages[0];
    // With no tile attached, the pick changes neither kWide's current image nor the viewer.
    m_harness.ClickChooserItem(1);
    EXPECT_EQ(m_harness.Tile(kWide).m_nCurrent, 0);
    EXPECT_EQ(m_harness.Tile(kViewer).m_apImages[0], viewerImage);
}

// Viewer slots that name no shown tile: none, out of range, a text slot.
class NoViewerTile : public testing::TestWithParam<int> {};

TEST_P(NoViewerTile, ClickChangesNothing) {
    ViewHarness harness(kWidth, kHeight);
    const auto file = harness.m_dir / "noviewer.qxv";
    // The viewer slot is -1, 64 or the text slot kText. A click on kWide must then copy nothing.
    SaveUserFile(file, GetParam());
    harness.Open(file);
    std::vector<std::shared_ptr<Gdiplus::Image>> before;
    // The first image of every slot is recorded so the test can check that no tile's image is
    // replaced.
    for (int slot = 0; slot < 5; ++slot) {
        before.push_back(harness.Tile(slot).m_apImages[0]);
    }
    harness.Click(harness.Tile(kWide));
    for (int slot = 0; slot < 5; ++slot) {
        EXPECT_EQ(harness.Tile(slot).m_apImages[0], before[static_cast<std::size_t>(slot)]);
        EXPECT_FALSE(harness.Tile(slot).m_bBorrowed);
    }
}

INSTANTIATE_TEST_SUITE_P(Slots, NoViewerTile, testing::Values(-1, 64, kText));

TEST(TileFillingTheView, DoubleClickOnlyLaysTheViewOutAgain) {
    ViewHarness harness(kWidth, kHeight);
    const auto file = harness.m_dir / "full.qxv";
    // Tile 0's placement fills the whole layout space, so its normal geometry already equals the
    // client rect.
    LayoutFile()
        .Visible(0b11)
        .Place(0, 0, 0, 1000, 1000)
        .Place(1, 100, 100, 200, 200)
        .Images(0, {Png(40, 40, Qt::red), Png(41, 41, Qt::green)})
        .Images(1, {Png(40, 40, Qt::blue)})
        .Save(file);
    harness.Open(file);
    harness.Click(harness.Tile(0).m_btnChooser);
    ASSERT_TRUE(harness.ChooserShown());
    // Zooming such a tile would not change its size, so the double click only closes the list and
    // lays the view out again.
    harness.DoubleClick(harness.Tile(0), QPoint(300, 500));
    EXPECT_FALSE(harness.ChooserShown());
    EXPECT_EQ(harness.Geometry(harness.Tile(0)), harness.ClientRect());
    // Tile 1's (100, 100, 200, 200) scaled by 0.8 and 0.6 gives (80, 60, 160, 120), its normal
    // place.
    EXPECT_EQ(harness.Geometry(harness.Tile(1)), QRect(80, 60, 160, 120));
}

} // namespace
