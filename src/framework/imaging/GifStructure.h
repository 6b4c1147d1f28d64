#pragma once

// Faults in an image's structure that a decoder passes over silently, drawing something all
// the same: found by walking the data as a strict decoder would.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace Gdiplus {

struct StructureFault {
    bool wholeImageLost = false; // nothing worth drawing, else only part of it
    std::string reason;
};

// A GIF's first image checked in full: its LZW data decoded (indices against its colour
// table, the pixel count against its size), and the blocks walked to the trailer.
std::optional<StructureFault> FindGifFault(std::span<const std::uint8_t> gif);

// An icon's directory checked: an entry stating zero planes and zero depth describes no
// picture.
std::optional<StructureFault> FindIconFault(std::span<const std::uint8_t> ico);

} // namespace Gdiplus
