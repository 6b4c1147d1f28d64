/*
 * Parses the little-endian header and fixed-length entry list of an icon file into IconEntry
 * values, then chooses among them. ReadIconDirectory takes each entry's depth from the directory,
 * or from the entry's own image data when the directory gives 0. BestIconEntry and LargestIconSize
 * compare only those parsed values, and LargestIconSize is BestIconEntry asked for a size no entry
 * can cover.
 */
#include "IconDirectory.h"

#include <cstring>

namespace Gdiplus {

namespace {

// Three 16-bit fields: reserved, type and entry count, read at offsets 0, 2 and 4.
constexpr std::size_t kDirectoryHeader = 6;
constexpr std::size_t kEntryLength = 16;
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

std::uint16_t Read16(const std::uint8_t* p) {
    // Little-endian, as every field of the directory is.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Read32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

// The depth an entry's own data declares: a PNG's bit depth times its channels, or a bitmap
// header's bits per pixel; 0 when the data lies outside the bytes.
int DepthOfEntryData(std::span<const std::uint8_t> ico, std::uint32_t offset) {
    // An offset at or past the end gives depth 0 instead of a read out of range.
    if (offset >= ico.size()) {
        return 0;
    }
    const std::span<const std::uint8_t> data = ico.subspan(offset);
    // 26 bytes keep bytes 24 and 25, read below, within the data.
    if (data.size() >= 26 && std::memcmp(data.data(), kPngSignature, 8) == 0) {
        // Channel counts indexed by the colour type byte; a type mapped to 0 or past the table
        // gives depth 0.
        static constexpr int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
        const int colorType = data[25];
        // Example: depth byte 8 with a four-channel colour type gives 32.
        return colorType < 7 ? data[24] * kChannels[colorType] : 0;
    }
    return data.size() >= 16 ? Read16(data.data() + 14) : 0;
}

std::int64_t Area(const IconEntry& entry) {
    // 64-bit so the product of two int dimensions cannot overflow.
    return std::int64_t{entry.size.width()} * entry.size.height();
}

// Whether a is the larger entry, depth breaking ties.
bool Larger(const IconEntry& a, const IconEntry& b) {
    return Area(a) != Area(b) ? Area(a) > Area(b) : a.depth > b.depth;
}

} // namespace

std::vector<IconEntry> ReadIconDirectory(std::span<const std::uint8_t> ico) {
    std::vector<IconEntry> entries;
    // Bytes shorter than the header, or whose reserved field is not 0 or type not 1, give no
    // entries.
    if (ico.size() < kDirectoryHeader || Read16(ico.data()) != 0 || Read16(ico.data() + 2) != 1) {
        return entries;
    }
    const std::size_t listed = Read16(ico.data() + 4);
    // The listed count is capped by the entries the bytes hold: 100 bytes hold (100 - 6) / 16 = 5
    // entries even when 10 are listed.
    const std::size_t held = std::min(listed, (ico.size() - kDirectoryHeader) / kEntryLength);
    entries.reserve(held);
    for (std::size_t i = 0; i < held; ++i) {
        const std::uint8_t* p = ico.data() + kDirectoryHeader + i * kEntryLength;
        IconEntry entry;
        // A size byte of 0 means 256.
        entry.size = QSize(p[0] == 0 ? 256 : p[0], p[1] == 0 ? 256 : p[1]);
        entry.planes = Read16(p + 4);
        entry.statedDepth = Read16(p + 6);
        entry.depth =
            entry.statedDepth != 0 ? entry.statedDepth : DepthOfEntryData(ico, Read32(p + 12));
        entries.push_back(entry);
    }
    return entries;
}

std::optional<std::size_t> BestIconEntry(const std::vector<IconEntry>& entries, QSize drawn) {
    std::optional<std::size_t> covering;
    std::optional<std::size_t> largest;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const IconEntry& entry = entries[i];
        // The largest is tracked over every entry, including those too small to cover the size
        // drawn.
        if (!largest || Larger(entry, entries[*largest])) {
            largest = i;
        }
        // An entry smaller in either dimension cannot cover the size drawn.
        if (entry.size.width() < drawn.width() || entry.size.height() < drawn.height()) {
            continue;
        }
        const IconEntry* best = covering ? &entries[*covering] : nullptr;
        // Comparisons are strict, so on equal depth and area the earlier entry is kept.
        if (best == nullptr || entry.depth > best->depth ||
            (entry.depth == best->depth && Area(entry) > Area(*best))) {
            covering = i;
        }
    }
    // Example: entries 16x16 and 32x32 drawn at 24x24: only 32x32 covers, so it is chosen; drawn
    // at 64x64, none covers and 32x32 is chosen as the largest.
    return covering ? covering : largest;
}

QSize LargestIconSize(const std::vector<IconEntry>& entries) {
    // An entry is at most 256 in each dimension, so none covers 65536 and the largest entry is
    // returned; no entries give an invalid QSize.
    const std::optional<std::size_t> largest = BestIconEntry(entries, QSize(1 << 16, 1 << 16));
    return largest ? entries[*largest].size : QSize();
}

} // namespace Gdiplus
