#pragma once

// The file both export tests share: every kind of slot, image format and hostile text that
// the exports must carry, with solid colours so that pictures can be checked by pixel.
//
//   slot 0  tile (20, 20, 260, 460)   red PNG 200x100, label "Upper", alert
//   slot 1  tile (300, 20, 280, 460)  green JPEG 120x160, blue BMP 100x100, yellow TIFF 80x80
//   slot 2  tile (600, 20, 380, 460)  16-bit grey PNG 64x64 (values up to 1023), hostile label
//   slot 3  text (20, 520, 260, 460)  two lines
//   slot 4  hidden tile               one image (moves the payload on)
//   slot 5  tile (300, 520, 680, 460) no image: the viewer slot
// Background 0x203040 (RGB 64, 48, 32).

#include "QxvWriter.h"

#include <string_view>

namespace qxvtest {

inline constexpr std::string_view kHostileLabel = "<img src=x onerror=alert(1)>";

struct ExportFixture {
    Bytes file;
    Bytes redPng, greenJpeg, blueBmp, yellowTiff, grayPng, hiddenPng;
};

ExportFixture MakeExportFixture();

} // namespace qxvtest
