/*
 * Converts a 16-bit grey image to 8-bit grey in two passes over the rows: the first finds the
 * largest sample, the second maps every sample against the all-ones value of that sample's bit
 * width, rounding to the nearest level.
 */
#include "GrayLevels.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace Gdiplus {

QImage StretchGrayToUsedBits(const QImage& image) {
    if (image.format() != QImage::Format_Grayscale16) {
        return image;
    }
    const int width = image.width();
    const int height = image.height();
    std::uint16_t largest = 0;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint16_t*>(image.constScanLine(y));
        largest = std::max(largest, *std::max_element(row, row + width));
    }
    QImage out(width, height, QImage::Format_Grayscale8);
    // A null output (the allocation failed) is returned as it is, so no row is written.
    if (out.isNull()) {
        return out;
    }
    // Example: largest 1000 has bit width 10, so full is 1023; then 1023 maps to
    // (1023*255+511)/1023 = 255 and 512 to 131071/1023 = 128.
    const std::uint32_t full = (std::uint32_t{1} << std::bit_width(largest)) - 1;
    for (int y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const std::uint16_t*>(image.constScanLine(y));
        std::uint8_t* line = out.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // full is 0 only when every sample is 0; the test avoids dividing by zero. The product
            // stays within 32 bits, since 65535*255 is under 2^24.
            line[x] = full == 0 ? 0 : static_cast<std::uint8_t>((in[x] * 255u + full / 2) / full);
        }
    }
    return out;
}

} // namespace Gdiplus
