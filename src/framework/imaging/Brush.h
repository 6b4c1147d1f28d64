#pragma once

#include "Color.h"

namespace Gdiplus {

// What fills and text are painted with.
class Brush {
public:
    virtual ~Brush() = default;
    Brush(const Brush&) = delete;
    Brush& operator=(const Brush&) = delete;

    Status GetLastStatus() const { return Ok; }
    // The colour painted (brushes here are solid).
    virtual Color GetPaintColor() const = 0;

protected:
    Brush() = default;
};

} // namespace Gdiplus
