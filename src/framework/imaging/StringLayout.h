#pragma once

// The layout of a string in a layout rectangle, shared by measuring and drawing so the box a
// caller fills from the measure is exactly where the text is drawn. Lines wrap at the layout
// width less a padding of a sixth of an em on each side, and are aligned left, centred or
// right inside it; the block is aligned top, centre or bottom. A layout width (or height) of
// 0 or less leaves that direction unbounded. Lines that start below the layout height are
// left out; the bounding box spans the padded lines kept, no taller than the layout height.

#include "GdiplusTypes.h"

#include <QFont>
#include <QRectF>
#include <QString>
#include <QTextLayout>

class QPaintDevice;
class QPainter;

namespace Gdiplus {

class StringLayout {
public:
    StringLayout(const QString& text, const QFont& font, qreal emPixels, const QRectF& layoutRect,
                 StringAlignment alignment, StringAlignment lineAlignment, QPaintDevice* device);

    QRectF BoundingBox() const { return m_boundingBox; }
    int LinesFilled() const { return m_nLines; }
    int CodepointsFitted() const { return m_nCodepoints; }
    // Draws the kept lines in that colour, clipped to the layout rectangle.
    void Draw(QPainter& painter, const QColor& color) const;

private:
    QTextLayout m_layout;
    QRectF m_layoutRect;
    QRectF m_boundingBox;
    int m_nLines = 0;
    int m_nCodepoints = 0;
};

} // namespace Gdiplus
