/*
 * Wraps POINT with constexpr construction from two coordinates and equality that compares both
 * coordinates.
 */
#pragma once

#include "WindowStructs.h"

// A point in logical pixels.
class CPoint : public POINT {
public:
    constexpr CPoint() = default;
    constexpr CPoint(LONG initX, LONG initY) : POINT{initX, initY} {}
    constexpr bool operator==(const CPoint& other) const { return x == other.x && y == other.y; }
};
