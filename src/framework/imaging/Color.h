/*
 * Packs alpha, red, green and blue into one 32-bit ARGB value and takes them back out by shifting;
 * a default colour is opaque black.
 */
#pragma once

#include "GdiplusTypes.h"

namespace Gdiplus {

// A colour with alpha, 0xAARRGGBB.
class Color {
public:
    constexpr Color() = default;
    constexpr explicit Color(ARGB argb) : m_argb(argb) {}
    // Example: Color(255, 1, 2, 3) holds 0xFF010203.
    constexpr Color(BYTE a, BYTE r, BYTE g, BYTE b)
        : m_argb((ARGB{a} << 24) | (ARGB{r} << 16) | (ARGB{g} << 8) | ARGB{b}) {}

    constexpr ARGB GetValue() const { return m_argb; }
    constexpr BYTE GetA() const { return static_cast<BYTE>(m_argb >> 24); }
    constexpr BYTE GetR() const { return static_cast<BYTE>(m_argb >> 16); }
    constexpr BYTE GetG() const { return static_cast<BYTE>(m_argb >> 8); }
    constexpr BYTE GetB() const { return static_cast<BYTE>(m_argb); }

private:
    ARGB m_argb = 0xFF000000;
};

} // namespace Gdiplus
