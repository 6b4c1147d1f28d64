#pragma once

// A tile as the view makes it: a child of a shown parent window, created under the tiles'
// window class with the view's style and a slot's control id.

#include "CStatutImage.h"
#include "ImageFixtures.h"
#include "RecordingParent.h"

#include <QImage>
#include <QSize>

class TileHarness {
public:
    static constexpr UINT kTileId = 1000 + 5;
    static constexpr int kTileX = 10;
    static constexpr int kTileY = 10;

    explicit TileHarness(QSize tileSize);

    // What the tile shows on screen now, after pending paints.
    QImage Pixels() const;
    // The tile's picture area (inside the margin), in tile coordinates.
    QRect PictureArea() const;

    fixtures::ImagingSession m_session;
    RecordingParent m_parent;
    CStatutImage m_tile;
};
