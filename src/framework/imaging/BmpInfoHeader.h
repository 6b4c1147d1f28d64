#pragma once

// BMP information headers that Qt's reader refuses although they are sound.

#include "SharedBytes.h"

#include <QImage>

#include <cstdint>

#include <optional>

namespace Gdiplus {

// A BMP whose information header is 52 or 56 bytes long (red, green and blue masks, and an
// alpha mask in the 56-byte one) is refused by Qt's reader, which knows the 40-, 108- and
// 124-byte headers. The masks sit at the same place in the 108-byte header, which only adds
// colour-space fields that a value of zero leaves unused: the same picture with its header
// widened to 108 bytes. Nothing for any other BMP (or bytes too short to hold the header).
std::optional<SharedBytes> WidenedBmpHeader(const SharedBytes& bmp);

// A 16- or 32-bit BMP whose pixels are laid out by bit masks (BI_BITFIELDS, or
// BI_ALPHABITFIELDS), decoded here as straight ARGB32: Qt's reader shifts a narrow channel
// instead of scaling it (a 5-bit full red comes out 248, not 255) and mangles 16-bit pixels
// with an alpha mask. Each channel is scaled from its mask's width to 8 bits; an alpha mask, when
// the header has one, gives the alpha. Nothing for any other BMP; a null image when the header
// or the pixels are out of bounds, or the pixels would take more than maxBytes.
std::optional<QImage> DecodeBitfieldsBmp(std::span<const std::uint8_t> bmp, std::int64_t maxBytes);

} // namespace Gdiplus
