/*
 * Builds a QFont from a font family, an em size in a unit and style flags, recording a status
 * instead of failing loudly, and converts the result back to an em size in pixels for a given
 * resolution.
 */
#include "Font.h"

#include <cmath>

namespace Gdiplus {

namespace {
// Points per unit of the physical units.
double PointsPerUnit(Unit unit) {
    switch (unit) {
    case UnitPoint:
        return 1.0;
    case UnitInch:
        return 72.0;
    case UnitDocument:
        return 72.0 / 300.0;
    case UnitMillimeter:
        return 72.0 / 25.4;
    default:
        return 0.0;
    }
}
} // namespace

Font::Font(const FontFamily* family, REAL emSize, INT style, Unit unit) {
    Make(family, emSize, style, unit);
}

Font::Font(const WCHAR* familyName, REAL emSize, INT style, Unit unit,
           const FontCollection* fontCollection) {
    const FontFamily family(familyName, fontCollection);
    Make(&family, emSize, style, unit);
}

void Font::Make(const FontFamily* family, REAL emSize, INT style, Unit unit) {
    m_emSize = emSize;
    m_style = style;
    m_unit = unit;
    // Size, style and unit are stored before the checks, so the getters report what was asked even
    // when the font fails; a NaN size fails here too.
    if (family == nullptr || !std::isfinite(emSize) || emSize <= 0 || unit == UnitDisplay) {
        m_lastResult = InvalidParameter;
        return;
    }
    if (!family->IsAvailable()) {
        m_lastResult = FontFamilyNotFound;
        return;
    }
    if (family->IsGeneric()) {
        m_font = QFont(QStringLiteral("sans-serif"));
        m_font.setStyleHint(QFont::SansSerif);
    } else {
        m_font = QFont(family->Name());
    }
    if (unit == UnitPixel || unit == UnitWorld) {
        // QFont takes whole pixels, so the size is rounded and held at least 1: an em size of 0.4
        // becomes 1, and 12.6 becomes 13.
        m_font.setPixelSize(std::max(1, static_cast<int>(std::lround(emSize))));
    } else {
        // Example: 10 millimetres gives 10 × 72 / 25.4 ≈ 28.35 points.
        m_font.setPointSizeF(emSize * PointsPerUnit(unit));
    }
    m_font.setBold((style & FontStyleBold) != 0);
    m_font.setItalic((style & FontStyleItalic) != 0);
    m_font.setUnderline((style & FontStyleUnderline) != 0);
    m_font.setStrikeOut((style & FontStyleStrikeout) != 0);
    m_lastResult = Ok;
}

qreal Font::EmPixels(qreal dpiY) const {
    // Only a font set by pixel size reports a positive pixelSize; otherwise points convert at dpiY
    // / 72, so 12 points at 96 dpi give 16 pixels.
    if (m_font.pixelSize() > 0) {
        return m_font.pixelSize();
    }
    return m_font.pointSizeF() * dpiY / 72.0;
}

} // namespace Gdiplus
