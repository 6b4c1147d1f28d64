#pragma once

#include "FontFamily.h"
#include "GdiplusTypes.h"

#include <QFont>

namespace Gdiplus {

// A font: family, em size in a unit, and style. Sizes in pixels (UnitPixel, UnitWorld) are
// pixel sizes, whatever the device's resolution; the physical units are converted to points.
// A font on a family that is not available, with a size that is not positive, or in display
// units fails (its status says why) and draws nothing.
class Font {
public:
    Font(const FontFamily* family, REAL emSize, INT style = FontStyleRegular,
         Unit unit = UnitPoint);
    Font(const WCHAR* familyName, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint,
         const FontCollection* fontCollection = nullptr);
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    Status GetLastStatus() const { return m_lastResult; }
    BOOL IsAvailable() const { return m_lastResult == Ok ? TRUE : FALSE; }
    REAL GetSize() const { return m_emSize; }
    Unit GetUnit() const { return m_unit; }
    INT GetStyle() const { return m_style; }

    // The Qt font; valid only when the font is available.
    const QFont& NativeFont() const { return m_font; }
    // The em size in pixels on a device of that resolution.
    qreal EmPixels(qreal dpiY) const;

private:
    void Make(const FontFamily* family, REAL emSize, INT style, Unit unit);

    QFont m_font;
    REAL m_emSize = 0;
    INT m_style = FontStyleRegular;
    Unit m_unit = UnitPoint;
    Status m_lastResult = Ok;
};

} // namespace Gdiplus
