/*
 * Builds a tile as the view does: registers the tile class with the class style that delivers
 * double-clicks, shows the parent sized to the tile plus a 10-pixel border on every side, creates
 * the tile as its child at (10, 10) with the slot's id, then runs pending events so the tile is
 * shown and painted before a test reads it.
 */
#include "TileHarness.h"

#include "WindowClassRegistry.h"
#include "WindowFixtures.h"

#include <stdexcept>

namespace {
// The tile's window and class, as the view makes them: tiles see double-clicks.
constexpr DWORD kTileStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
constexpr UINT kTileClassStyle = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_BYTEALIGNCLIENT;
} // namespace

TileHarness::TileHarness(QSize tileSize) {
    const WNDCLASS tileClass{kTileClassStyle, QStringLiteral("ZARTO_IWND")};
    AfxRegisterClass(&tileClass);
    fixtures::ShowTopLevel(m_parent, tileSize.width() + 2 * kTileX, tileSize.height() + 2 * kTileY);
    if (!m_tile.Create(QStringLiteral("ZARTO_IWND"), QString(), kTileStyle,
                       CRect(kTileX, kTileY, kTileX + tileSize.width(), kTileY + tileSize.height()),
                       &m_parent, kTileId)) {
        throw std::runtime_error("cannot create the tile");
    }
    fixtures::ProcessPending();
}

QImage TileHarness::Pixels() const {
    return fixtures::ChildPixels(m_parent, m_tile);
}

QRect TileHarness::PictureArea() const {
    CRect client;
    m_tile.GetClientRect(&client);
    return QRect(TILE_MARGIN, TILE_MARGIN, client.Width() - 2 * TILE_MARGIN,
                 client.Height() - 2 * TILE_MARGIN);
}
