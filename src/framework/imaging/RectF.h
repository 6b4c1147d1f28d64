/*
 * A rectangle kept as origin and size; the right and bottom edges are worked out by adding the
 * size to the origin, so a negative size puts them left of or above the origin.
 */
#pragma once

#include "GdiplusTypes.h"

namespace Gdiplus {

// A rectangle of the imaging services: origin and size, in 32-bit floats.
class RectF {
public:
    constexpr RectF() = default;
    constexpr RectF(REAL x, REAL y, REAL width, REAL height)
        : X(x), Y(y), Width(width), Height(height) {}

    constexpr REAL GetLeft() const { return X; }
    constexpr REAL GetTop() const { return Y; }
    constexpr REAL GetRight() const { return X + Width; }
    constexpr REAL GetBottom() const { return Y + Height; }
    // Empty unless both sides are strictly positive: a zero, negative or NaN side fails the test,
    // so 3 x 0 is empty.
    constexpr bool IsEmptyArea() const { return !(Width > 0 && Height > 0); }
    constexpr bool Equals(const RectF& other) const {
        return X == other.X && Y == other.Y && Width == other.Width && Height == other.Height;
    }

    REAL X = 0;
    REAL Y = 0;
    REAL Width = 0;
    REAL Height = 0;
};

} // namespace Gdiplus
