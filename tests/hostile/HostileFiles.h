#pragma once

// Hostile QXV files and images, generated at test time: images whose headers claim huge sizes
// or chunks longer than the file, headers of millions of lines, random bytes, files of odd
// lengths. Each QXV file built by WithGoodNeighbour puts the hostile image in slot 0 and a good
// red picture in slot 1, so a test can see that what can be shown still is.

#include "QxvWriter.h"

#include <QColor>
#include <QRect>

#include <cstdint>
#include <filesystem>
#include <string>

namespace hostile {

using qxvtest::Bytes;

// A small picture encoded by Qt in that format ("png", "jpeg", "bmp", "tiff").
Bytes Encoded(const char* format, int width = 8, int height = 8);
// Images whose headers claim width x height, with little or no data behind.
Bytes PngClaiming(std::uint32_t width, std::uint32_t height);
Bytes JpegClaiming(std::uint16_t width, std::uint16_t height);
Bytes GifClaiming(std::uint16_t width, std::uint16_t height);
Bytes BmpClaiming(std::int32_t width, std::int32_t height);
Bytes TiffClaiming(std::uint32_t width, std::uint32_t height);
// A valid picture followed by a tEXt chunk that declares `declared` bytes, padded with
// zeros to `total` bytes.
Bytes PngWithTextChunkClaiming(std::uint32_t declared, std::size_t total);
// `size` bytes from a fixed seed.
Bytes RandomBytes(std::size_t size, std::uint32_t seed);

// Where the good neighbour (slot 1) lies, in a client area of that size; red fills its
// middle.
QRect GoodSlotArea(QSize client);
QRgb GoodColour();

// The layout of slot 0 (the hostile image listed with `slot0Sizes`, default its own size)
// and slot 1 (a red PNG), with `extraLines` before the slot keys in "[FMS]".
class NeighbourFile {
public:
    explicit NeighbourFile(Bytes hostileImage);
    NeighbourFile& Slot0Sizes(std::u16string sizes);
    NeighbourFile& ExtraFmsLines(std::vector<std::u16string> lines);
    NeighbourFile& LinesBeforeFms(std::vector<std::u16string> lines);
    qxvtest::QxvWriter Writer() const;

private:
    Bytes m_hostile;
    std::u16string m_slot0Sizes;
    std::vector<std::u16string> m_extraFms;
    std::vector<std::u16string> m_beforeFms;
};

} // namespace hostile
