#pragma once

// The directory of an icon (ICO) file: its entries' sizes and depths, the entry worth drawing
// at a given size, and the entries no decoder can make sense of.

#include <QSize>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace Gdiplus {

struct IconEntry {
    QSize size;    // 0 in the directory stands for 256
    int depth = 0; // bits per pixel: the directory's, else the entry's own header's
    std::uint16_t planes = 0;
    std::uint16_t statedDepth = 0; // as the directory states it
};

// The entries the directory lists and the bytes hold; empty when the bytes hold no directory.
std::vector<IconEntry> ReadIconDirectory(std::span<const std::uint8_t> ico);

// The entry to draw at that size: of those at least as wide and as tall, the greatest depth
// (then the largest); if none is, the largest (then the deepest). Nothing for no entries.
std::optional<std::size_t> BestIconEntry(const std::vector<IconEntry>& entries, QSize drawn);

// The largest entry's size (by area, then depth): the size an icon is drawn at by default.
QSize LargestIconSize(const std::vector<IconEntry>& entries);

} // namespace Gdiplus
