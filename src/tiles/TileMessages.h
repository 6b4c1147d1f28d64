#pragma once

#include "WindowConstants.h"

// The private messages a tile sends its parent, the view; each is answered with 0.
// UWM_TILE_ZOOM: the tile was double-clicked; posted; wParam the tile's control id.
inline constexpr UINT UWM_TILE_ZOOM = WM_USER + 100;
// UWM_TILE_CHOOSE: the tile's chooser button was clicked; sent; wParam the tile's control id,
// lParam the sending CStatutImage (tiles live as long as the view, which may keep it).
inline constexpr UINT UWM_TILE_CHOOSE = WM_USER + 101;
// UWM_TILE_TO_VIEWER: the left button was released over the tile; posted; wParam the tile's
// control id.
inline constexpr UINT UWM_TILE_TO_VIEWER = WM_USER + 102;
// UWM_TILE_PAINTED: the tile finished the paint it was asked to report (AwaitPaint); sent;
// wParam the tile's control id.
inline constexpr UINT UWM_TILE_PAINTED = WM_USER + 103;

// The chooser button inside every tile.
inline constexpr UINT IDC_TILE_BUTTON = 2002;
