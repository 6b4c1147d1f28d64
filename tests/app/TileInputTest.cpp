// The mouse on the tiles as a user works it, through the program's own start-up and with real
// events sent to the main window: a release copies the tile under the pointer into the viewer
// slot wherever the press began, the chooser button and the chooser list keep the releases of
// their own presses, and a double-click on the chooser button leaves the list it opened open.

#include "AppTestSupport.h"
#include "CFrameWnd.h"
#include "QxvWriter.h"
#include "RIduzevoderOdorirOzuv.h"
#include "TileMessages.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kTileA = 0;
constexpr int kTileB = 1;
constexpr int kChooserTile = 2; // two images: it shows its chooser button
constexpr int kViewerSlot = 3;

void ProcessPending() {
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

class TileInput : public testing::Test {
protected:
    void SetUp() override {
        const auto file = dir / "tiles.QXV";
        // A and B side by side with a gap of background between them; a narrow chooser tile
        // at the right; the viewer slot, empty, below.
        WriteTileLayout(file,
                        {{kTileA, 0, 0, 300, 450, {Qt::red}},
                         {kTileB, 350, 0, 300, 450, {Qt::green}},
                         {kChooserTile, 700, 0, 100, 300, {Qt::blue, Qt::yellow}},
                         {kViewerSlot, 0, 550, 450, 450, {}}},
                        kViewerSlot, QColor(40, 90, 150));
        app = std::make_unique<TestApp>(QStringList{QString::fromStdString(file.string())});
        ASSERT_TRUE(app->InitInstance());
        ProcessPending();
        ASSERT_NE(View(), nullptr);
        ASSERT_TRUE(Tile(kChooserTile).m_btnChooser.IsWindowVisible());
        ASSERT_FALSE(Tile(kViewerSlot).m_apImages[0]) << "the viewer slot starts empty";
        ASSERT_FALSE(ChooserShown());
    }
    void TearDown() override {
        if (app && app->m_pMainWnd != nullptr) {
            CloseAndRun(*app);
        }
        app.reset();
    }

    RIduzevoderOdorirOzuv* View() const {
        return dynamic_cast<RIduzevoderOdorirOzuv*>(app->m_pMainWnd->GetActiveView());
    }
    CStatutImage& Tile(int slot) const { return View()->m_aTiles[static_cast<std::size_t>(slot)]; }
    QWidget* MainWidget() const { return app->m_pMainWnd->GetSafeHwnd(); }
    QWindow* MainWindow() const { return MainWidget()->windowHandle(); }
    // A point of a window, in the main window's coordinates (its centre when not given).
    QPoint InMainWindow(const CWnd& wnd, QPoint local = QPoint(-1, -1)) const {
        if (local == QPoint(-1, -1)) {
            local = wnd.GetSafeHwnd()->rect().center();
        }
        return wnd.GetSafeHwnd()->mapTo(MainWidget(), local);
    }
    // The slot whose images the viewer slot shows, -1 when it shows none of them.
    int CopiedIntoViewer() const {
        const auto& shown = Tile(kViewerSlot).m_apImages[0];
        for (const int slot : {kTileA, kTileB, kChooserTile}) {
            if (shown && shown == Tile(slot).m_apImages[0]) {
                return slot;
            }
        }
        return -1;
    }
    bool ChooserShown() const { return View()->m_wndChooser.IsWindowVisible() != FALSE; }

    // Press at one point of the main window, move, release at another, as a hand on the mouse.
    void PressMoveRelease(QPoint press, QPoint release) {
        QTest::mousePress(MainWindow(), Qt::LeftButton, Qt::NoModifier, press);
        QTest::mouseMove(MainWindow(), release);
        QTest::mouseRelease(MainWindow(), Qt::LeftButton, Qt::NoModifier, release);
        ProcessPending();
    }

    qxvtest::TempDir dir;
    MessageCapture messages;
    std::unique_ptr<TestApp> app;
};

enum class Spot { TileA, TileB, ChooserTile, ChooserButton, BackgroundBetweenTiles, OffTheWindow };

struct ReleaseCase {
    const char* name;
    Spot press;
    Spot release;
    int copied; // the slot the viewer slot then shows, -1 for none
};

void PrintTo(const ReleaseCase& c, std::ostream* os) {
    *os << c.name;
}

class ReleaseRouting : public TileInput, public testing::WithParamInterface<ReleaseCase> {
protected:
    QPoint At(Spot spot) const {
        switch (spot) {
        case Spot::TileA:
            return InMainWindow(Tile(kTileA));
        case Spot::TileB:
            return InMainWindow(Tile(kTileB));
        case Spot::ChooserTile:
            return InMainWindow(Tile(kChooserTile), QPoint(5, 100));
        case Spot::ChooserButton:
            return InMainWindow(Tile(kChooserTile).m_btnChooser);
        case Spot::BackgroundBetweenTiles: {
            const QRect a = Tile(kTileA).GetSafeHwnd()->geometry();
            const QRect b = Tile(kTileB).GetSafeHwnd()->geometry();
            return InMainWindow(*View(), QPoint((a.right() + b.left()) / 2, a.center().y()));
        }
        case Spot::OffTheWindow:
            return QPoint(-40, -40);
        }
        return {};
    }
};

TEST_P(ReleaseRouting, CopiesTheTileUnderTheRelease) {
    const ReleaseCase& c = GetParam();
    PressMoveRelease(At(c.press), At(c.release));
    EXPECT_EQ(CopiedIntoViewer(), c.copied);
    EXPECT_FALSE(ChooserShown()) << "a release alone clicked the chooser button";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReleaseRouting,
    testing::Values(
        ReleaseCase{"ClickOnATile", Spot::TileA, Spot::TileA, kTileA},
        ReleaseCase{"PressOnBReleaseOverA", Spot::TileB, Spot::TileA, kTileA},
        ReleaseCase{"PressOnAReleaseOverB", Spot::TileA, Spot::TileB, kTileB},
        ReleaseCase{"PressOnTheBackgroundReleaseOverATile", Spot::BackgroundBetweenTiles,
                    Spot::TileB, kTileB},
        ReleaseCase{"PressOnATileReleaseOnTheBackground", Spot::TileA, Spot::BackgroundBetweenTiles,
                    -1},
        ReleaseCase{"PressOnATileReleaseOverAChooserButton", Spot::TileA, Spot::ChooserButton, -1},
        ReleaseCase{"PressOnAChooserButtonReleaseOverATile", Spot::ChooserButton, Spot::TileA, -1},
        ReleaseCase{"PressOnATileReleaseOffTheWindow", Spot::TileA, Spot::OffTheWindow, -1},
        ReleaseCase{"PressOnATileReleaseOverAnotherTilesPicture", Spot::TileA, Spot::ChooserTile,
                    kChooserTile}),
    [](const testing::TestParamInfo<ReleaseCase>& info) { return std::string(info.param.name); });

// The list takes the release of a press on its items, wherever the pointer goes: the item
// pressed is picked, and the tile under the release is not copied.
TEST_F(TileInput, ChooserListKeepsTheReleaseOfItsOwnPress) {
    QTest::mouseClick(MainWindow(), Qt::LeftButton, Qt::NoModifier,
                      InMainWindow(Tile(kChooserTile).m_btnChooser));
    ProcessPending();
    ASSERT_TRUE(ChooserShown());
    CListeImages& list = View()->m_wndChooser;
    CRect item;
    ASSERT_NE(list.GetItemRect(1, &item), LB_ERR);
    const auto* scrollArea = static_cast<QAbstractScrollArea*>(list.GetSafeHwnd());
    const QPoint onSecondItem = scrollArea->viewport()->mapTo(
        MainWidget(), QPoint((item.left + item.right) / 2, (item.top + item.bottom) / 2));

    PressMoveRelease(onSecondItem, InMainWindow(Tile(kTileA)));
    EXPECT_FALSE(ChooserShown()) << "no pick";
    EXPECT_EQ(Tile(kChooserTile).m_nCurrent, 1);
    EXPECT_EQ(CopiedIntoViewer(), kChooserTile);
}

// The chooser button reports the second press of a double-click as a double-click, which the
// tile ignores: the list the first click opened stays open, and the button's clicks copy
// nothing into the viewer slot.
TEST_F(TileInput, DoubleClickOnTheChooserButtonLeavesTheListOpen) {
    const QRect tileBefore = Tile(kChooserTile).GetSafeHwnd()->geometry();
    const QPoint button = InMainWindow(Tile(kChooserTile).m_btnChooser);
    QTest::mouseDClick(MainWindow(), Qt::LeftButton, Qt::NoModifier, button);
    ProcessPending();
    EXPECT_TRUE(ChooserShown()) << "the second click closed the list again";
    EXPECT_EQ(View()->m_wndChooser.m_pTile, &Tile(kChooserTile));
    EXPECT_EQ(CopiedIntoViewer(), -1);
    EXPECT_EQ(Tile(kChooserTile).GetSafeHwnd()->geometry(), tileBefore) << "the tile zoomed";

    // A click of its own still closes it.
    QTest::mouseClick(MainWindow(), Qt::LeftButton, Qt::NoModifier, button);
    ProcessPending();
    EXPECT_FALSE(ChooserShown());
}

// At a person's pace the posted messages run between the presses and the releases: the
// double-click on a zoomed tile puts every slot back before its button comes up, and another
// tile then lies under the pointer. That release is still the double-clicked tile's own, so
// the viewer slot gets that tile (copied by both releases), not the one now under the pointer.
TEST_F(TileInput, ReleaseEndingADoubleClickOnAZoomedTileIsTheTilesOwn) {
    const QPoint overB = InMainWindow(Tile(kTileB));
    QTest::mouseDClick(MainWindow(), Qt::LeftButton, Qt::NoModifier, InMainWindow(Tile(kTileA)));
    ProcessPending();
    QWidget* a = Tile(kTileA).GetSafeHwnd();
    ASSERT_EQ(a->geometry(), View()->GetSafeHwnd()->rect()) << "tile A did not zoom";
    ASSERT_EQ(CopiedIntoViewer(), kTileA);
    View()->SendMessage(UWM_TILE_TO_VIEWER, IDC_TILE_FIRST + kTileB, 0);
    ASSERT_EQ(CopiedIntoViewer(), kTileB);

    // Qt's implicit grab gives the tile that got the press all four events.
    const QPointF global = MainWidget()->mapToGlobal(QPointF(overB));
    auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent event(type, a->mapFromGlobal(global), global, Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(a, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    ProcessPending();
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    ProcessPending();
    ASSERT_NE(a->geometry(), View()->GetSafeHwnd()->rect()) << "tile A was not put back";
    ASSERT_EQ(QApplication::widgetAt(global.toPoint()), Tile(kTileB).GetSafeHwnd());
    View()->SendMessage(UWM_TILE_TO_VIEWER, IDC_TILE_FIRST + kTileB, 0);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    ProcessPending();
    EXPECT_EQ(CopiedIntoViewer(), kTileA);

    // The next click is an ordinary one again: a press on A released over B copies B.
    PressMoveRelease(InMainWindow(Tile(kTileA)), InMainWindow(Tile(kTileB)));
    EXPECT_EQ(CopiedIntoViewer(), kTileB);
}

} // namespace
