/*
 * A brush of one colour, fixed at construction, that it gives back both through GetColor and as
 * the colour it paints with.
 */
#pragma once

#include "Brush.h"

namespace Gdiplus {

class SolidBrush : public Brush {
public:
    explicit SolidBrush(const Color& color) : m_color(color) {}

    Status GetColor(Color* color) const {
        if (color == nullptr) {
            return InvalidParameter;
        }
        *color = m_color;
        return Ok;
    }
    Color GetPaintColor() const override { return m_color; }

private:
    Color m_color;
};

} // namespace Gdiplus
