#pragma once

// PNGs that Qt's reader is known to decode wrongly, read with libpng instead.

#include <QImage>

#include <cstdint>
#include <span>

namespace Gdiplus {

// Whether Qt's PNG reader would draw these bytes wrongly: a 16-bit RGB picture with a colour
// key (a tRNS chunk) comes out as squeezed stripes over opaque white. The bytes must have
// passed PngChunksWithinBounds.
bool PngNeedsLibpng(std::span<const std::uint8_t> png);

// The whole picture decoded by libpng as straight ARGB32: the colour key becomes transparent
// pixels, 16-bit samples are rounded to 8 bits, and gamma chunks are ignored, as Qt ignores
// them for every other PNG. Null when the data is bad or the pixels would take more than
// maxBytes.
QImage DecodePngWithLibpng(std::span<const std::uint8_t> png, std::int64_t maxBytes);

} // namespace Gdiplus
