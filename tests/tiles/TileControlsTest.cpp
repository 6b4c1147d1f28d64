// The tile's chooser button and messages: where the button sits, how it and the tile's frame
// are drawn with and without visual styles, and what the mouse makes the tile send.

#include "DynamicLibraries.h"
#include "FrameControls.h"
#include "ThemeAccess.h"
#include "TileHarness.h"
#include "TileMessages.h"
#include "VisualStylesLibrary.h"
#include "WindowFixtures.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

using fixtures::ProcessPending;

namespace {

// The chooser button is a square of this side in pixels, expected flush with the tile's top-right
// corner.
constexpr int kButtonSize = 19;

TEST(TileButtonTest, IsASquareAtTheTopRightCornerWhateverTheWidth) {
    // Widths down to 10, below the button's side, still expect the right edges to line up, so for
    // width 10 the button's left edge is 10 - 19 = -9.
    for (const int width : {216, 60, 19, 10}) {
        TileHarness harness(QSize(width, 80));
        CStatutImage& tile = harness.m_tile;
        ASSERT_EQ(tile.GetDlgItem(IDC_TILE_BUTTON), &tile.m_btnChooser);
        EXPECT_EQ(tile.m_btnChooser.GetStyle(), 0x5400100Bu);
        CRect button;
        tile.m_btnChooser.GetWindowRect(&button);
        // GetWindowRect gives screen coordinates; converting to the tile's client coordinates
        // keeps the expected rectangle independent of where the parent sits.
        tile.ScreenToClient(&button);
        EXPECT_EQ(button, CRect(width - kButtonSize, 0, width, kButtonSize)) << "width " << width;
        EXPECT_TRUE(tile.m_btnChooser.IsWindowVisible());
    }
}

TEST(TileButtonTest, FollowsTheTileWhenItIsResized) {
    TileHarness harness(QSize(100, 80));
    harness.m_tile.MoveWindow(0, 0, 300, 200);
    CRect button;
    harness.m_tile.m_btnChooser.GetWindowRect(&button);
    harness.m_tile.ScreenToClient(&button);
    EXPECT_EQ(button, CRect(300 - kButtonSize, 0, 300, kButtonSize));
    // (290, 5) lies inside the button's square (281..300, 0..19), so the hit must find the button
    // widget and not the tile beneath it.
    EXPECT_EQ(harness.m_tile.m_hWnd->childAt(QPoint(290, 5)), harness.m_tile.m_btnChooser.m_hWnd)
        << "the button lies above the tile";
}

// ---- messages

class TileMessagesTest : public testing::Test {
protected:
    TileHarness m_harness{QSize(200, 120)};
    const TileMessage m_toViewer{UWM_TILE_TO_VIEWER, TileHarness::kTileId, 0};
};

TEST_F(TileMessagesTest, DoubleClickSendsToViewerZoomToViewerInThatOrder) {
    // The click goes to the parent window, at the tile's centre in parent coordinates: the tile's
    // origin (10, 10) plus half of its 200 x 120 size.
    const QPoint centre = QPoint(TileHarness::kTileX, TileHarness::kTileY) + QPoint(100, 60);
    QTest::mouseDClick(fixtures::WindowHandle(m_harness.m_parent), Qt::LeftButton, Qt::NoModifier,
                       centre);
    // Posted messages arrive only once pending events run, so the list is read after every message
    // the double click caused has been delivered.
    ProcessPending();
    const TileMessage zoom{UWM_TILE_ZOOM, TileHarness::kTileId, 0};
    EXPECT_EQ(m_harness.m_parent.m_received,
              (std::vector<TileMessage>{m_toViewer, zoom, m_toViewer}));
}

TEST_F(TileMessagesTest, ReleaseIsPostedNotSent) {
    QTest::mouseClick(m_harness.m_tile.m_hWnd, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    // Read straight after the click, before pending events run: a sent message would already be
    // recorded here.
    EXPECT_TRUE(m_harness.m_parent.m_received.empty()) << "queued until the tile's handler is done";
    ProcessPending();
    EXPECT_EQ(m_harness.m_parent.m_received, (std::vector<TileMessage>{m_toViewer}));
}

TEST_F(TileMessagesTest, ButtonClickSendsOnlyChooseWithTheTile) {
    CStatutImage& tile = m_harness.m_tile;
    // The click goes to the button's own widget; the parent expects the tile's address as lParam
    // and the tile's control id as wParam.
    QTest::mouseClick(tile.m_btnChooser.m_hWnd, Qt::LeftButton);
    const TileMessage choose{UWM_TILE_CHOOSE, TileHarness::kTileId,
                             reinterpret_cast<LPARAM>(&tile)};
    EXPECT_EQ(m_harness.m_parent.m_received, (std::vector<TileMessage>{choose}))
        << "sent: handled before the click returns";
    // Running pending events adds nothing, so the click did not also post a message to the viewer
    // through the tile.
    ProcessPending();
    EXPECT_EQ(m_harness.m_parent.m_received, (std::vector<TileMessage>{choose}))
        << "the button keeps its clicks from the tile";
}

// ---- themed and classic drawing

enum class Look { Themed, Classic, LibraryMissing };

struct LookCase {
    const char* name;
    Look look;
};

// Sets up the visual styles for a look and restores them afterwards.
class LookScope {
public:
    // The current style's name is kept for the destructor. Classic switches to the "Windows"
    // style, the other looks to Fusion; only LibraryMissing marks the library unavailable. The
    // reset makes ThemeAccess bind afresh under the new look.
    explicit LookScope(Look look) : m_previousStyle(QApplication::style()->name()) {
        QApplication::setStyle(QStyleFactory::create(look == Look::Classic ? "Windows" : "Fusion"));
        DynamicLibraries::SetAvailable(QStringLiteral("UxTheme.dll"), look != Look::LibraryMissing);
        ThemeAccess::ResetForTesting();
    }
    // Undoes the constructor: the library available again, the bindings reset, then the earlier
    // style.
    ~LookScope() {
        DynamicLibraries::SetAvailable(QStringLiteral("UxTheme.dll"), true);
        ThemeAccess::ResetForTesting();
        QApplication::setStyle(QStyleFactory::create(m_previousStyle));
    }
    LookScope(const LookScope&) = delete;
    LookScope& operator=(const LookScope&) = delete;

private:
    QString m_previousStyle;
};

// The expected image: the ground colour filled in, then the drawing made through a painter that is
// handed to draw as its device context.
QImage Reference(QSize size, COLORREF ground, const std::function<void(HDC)>& draw) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(GetRValue(ground), GetGValue(ground), GetBValue(ground)));
    QPainter painter(&image);
    draw(&painter);
    painter.end();
    return image;
}

class TileLookTest : public testing::TestWithParam<LookCase> {
protected:
    // LibraryMissing runs under Fusion yet counts as unthemed: the expected drawing is the classic
    // one.
    bool Themed() const { return GetParam().look == Look::Themed; }

    // Declared before m_harness, the look is set up before the tile is created and restored only
    // after the tile is destroyed.
    LookScope m_look{GetParam().look};
    TileHarness m_harness{QSize(160, 100)};
};

TEST_P(TileLookTest, BackgroundIsTheColourWithAGroupBoxOrAPushButtonFrame) {
    CStatutImage& tile = m_harness.m_tile;
    // With the button hidden the whole client area shows the tile's own background and frame.
    tile.m_btnChooser.ShowWindow(SW_HIDE);
    tile.m_crBack = RGB(200, 180, 160);
    tile.Invalidate();
    const RECT client{0, 0, 160, 100};
    // Themed looks expect a group-box background from the "Button" class over the whole client
    // area; the others expect a classic push-button frame.
    const QImage expected = Reference(QSize(160, 100), tile.m_crBack, [&](HDC hdc) {
        if (Themed()) {
            const HTHEME theme = visual_styles::OpenThemeData(tile.m_hWnd, u"Button");
            ASSERT_NE(theme, nullptr);
            visual_styles::DrawThemeBackground(theme, hdc, BP_GROUPBOX, GBS_NORMAL, &client,
                                               nullptr);
            visual_styles::CloseThemeData(theme);
        } else {
            RECT frame = client;
            DrawFrameControl(hdc, &frame, DFC_BUTTON, DFCS_BUTTONPUSH);
        }
    });
    // Every pixel must match the reference exactly.
    EXPECT_EQ(m_harness.Pixels(), expected);
}

TEST_P(TileLookTest, ButtonIsADropDownArrowDrawnPressedWhileHeld) {
    CStatutImage& tile = m_harness.m_tile;
    QWidget* button = tile.m_btnChooser.m_hWnd;
    const RECT square{0, 0, kButtonSize, kButtonSize};
    const auto drawnAs = [&](bool pressed) {
        return Reference(QSize(kButtonSize, kButtonSize), tile.m_crBack, [&](HDC hdc) {
            if (Themed()) {
                const HTHEME theme = visual_styles::OpenThemeData(tile.m_hWnd, u"COMBOBOX");
                visual_styles::DrawThemeBackground(theme, hdc, CP_DROPDOWNBUTTON,
                                                   pressed ? CBXS_PRESSED : CBXS_NORMAL, &square,
                                                   nullptr);
                visual_styles::CloseThemeData(theme);
            } else {
                RECT rect = square;
                DrawFrameControl(hdc, &rect, DFC_SCROLL,
                                 DFCS_SCROLLCOMBOBOX | (pressed ? DFCS_PUSHED : 0));
            }
        });
    };
    // Read before the press, while held and after the release, so each state's drawing is
    // captured.
    const QImage normal = fixtures::ChildPixels(m_harness.m_parent, tile.m_btnChooser);
    QTest::mousePress(button, Qt::LeftButton);
    const QImage held = fixtures::ChildPixels(m_harness.m_parent, tile.m_btnChooser);
    QTest::mouseRelease(button, Qt::LeftButton);
    const QImage released = fixtures::ChildPixels(m_harness.m_parent, tile.m_btnChooser);

    // The held drawing must differ from the normal one, and releasing must bring the normal
    // drawing back exactly.
    EXPECT_NE(normal, held);
    EXPECT_EQ(released, normal);
    // Compared where the drawing is opaque: the middle of the button.
    const QRect middle(4, 4, kButtonSize - 8, kButtonSize - 8);
    // The middle square spans 4..14 in each direction, 11 x 11 pixels, leaving out the edges that
    // are not opaque.
    EXPECT_EQ(normal.copy(middle), drawnAs(false).copy(middle));
    EXPECT_EQ(held.copy(middle), drawnAs(true).copy(middle));
}

INSTANTIATE_TEST_SUITE_P(
    Looks, TileLookTest,
    testing::Values(LookCase{"Themed", Look::Themed}, LookCase{"ClassicStyle", Look::Classic},
                    LookCase{"VisualStylesLibraryMissing", Look::LibraryMissing}),
    [](const testing::TestParamInfo<LookCase>& info) { return std::string(info.param.name); });

} // namespace
