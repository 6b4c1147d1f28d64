#pragma once

#include <QImage>

namespace Gdiplus {

// A 16-bit grey image as 8-bit grey, its values stretched to the bits they use: radiograph
// sensors store 10 to 14 significant bits in 16, which read as 16-bit values look nearly
// black. With N the bit width of the largest value, each value v becomes
// round(v * 255 / (2^N - 1)); an image of zeros stays black. Any other image is returned
// unchanged.
QImage StretchGrayToUsedBits(const QImage& image);

} // namespace Gdiplus
