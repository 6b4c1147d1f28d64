#pragma once

#include "Image.h"

namespace Gdiplus {

// A raster image; decoded from bytes exactly as an Image is.
class Bitmap : public Image {
public:
    explicit Bitmap(const SharedBytes& bytes) : Image(bytes) {}
};

} // namespace Gdiplus
