/*
 * Walks GIF and icon data as a strict decoder would, to report structural faults that a lenient
 * decoder hides. FindGifFault steps over the header, the global colour table and any extensions to
 * the first image, whose LZW stream CheckFirstImage decodes through SubBlockBits and DecodeLzw
 * while tracking only string lengths and largest indices; after that it expects the trailer. Each
 * fault says whether the whole image is lost or only part of it. FindIconFault reads the icon
 * directory and flags entries stating zero planes and zero depth.
 */
#include "GifStructure.h"

#include "IconDirectory.h"

#include <algorithm>
#include <array>
#include <vector>

namespace Gdiplus {

namespace {

// Six signature bytes plus the seven-byte logical screen descriptor, whose packed field is byte
// 10.
constexpr std::size_t kHeaderLength = 13; // signature, logical screen descriptor
// Separator, then left, top, width and height (two bytes each), then the packed field;
// CheckFirstImage reads the width at +5, the height at +7 and the packed field at +9.
constexpr std::size_t kDescriptorLength = 10;
constexpr int kMaxCodeBits = 12;
constexpr int kMaxMinimumCodeSize = 11;
constexpr std::size_t kCodeCount = std::size_t{1} << kMaxCodeBits;
// Enough pixels for any picture the viewer decodes; a check stops there on a hostile size.
constexpr std::uint64_t kMaxCheckedPixels = std::uint64_t{1} << 26;

std::size_t ColorTableLength(std::uint8_t packed) {
    // Bit 7 flags a table, and the low three bits n give 2^(n+1) entries of three bytes each; for
    // example, packed 0xF7 gives 3 << 8 = 768 bytes, which is 256 colours.
    return (packed & 0x80) != 0 ? std::size_t{3} << ((packed & 0x07) + 1) : 0;
}

// The image data's sub-blocks, read as one stream of bits, least significant first.
class SubBlockBits {
public:
    SubBlockBits(std::span<const std::uint8_t> bytes, std::size_t position)
        : m_bytes(bytes), m_position(position) {}

    // The next code of `bits` bits; nothing once the data or its blocks end.
    std::optional<int> Read(int bits) {
        // Refills a byte at a time across sub-block boundaries; with codes of at most 12 bits, as
        // DecodeLzw reads them, the buffer never holds more than 19 bits.
        while (m_held < bits) {
            if (m_blockLeft == 0 && !NextBlock()) {
                return std::nullopt;
            }
            m_buffer |= std::uint32_t{m_bytes[m_position++]} << m_held;
            m_held += 8;
            --m_blockLeft;
        }
        // Takes the low bits first, as GIF packs codes: the bytes 0x34 0x12 read as 4-bit codes
        // yield 4, then 3.
        const int code = static_cast<int>(m_buffer & ((1u << bits) - 1));
        m_buffer >>= bits;
        m_held -= bits;
        return code;
    }
    bool CutShort() const { return m_cutShort; }
    // Past the rest of the sub-blocks, to the block terminator; false when the data ends first.
    bool SkipToTerminator(std::size_t& position) {
        if (!m_terminated) {
            m_position += std::min(m_blockLeft, m_bytes.size() - m_position);
            m_blockLeft = 0;
            while (NextBlock()) {
                m_position += m_blockLeft;
                m_blockLeft = 0;
            }
        }
        position = m_position;
        return m_terminated;
    }

private:
    bool NextBlock() {
        // Running out of bytes before the zero-length terminator counts as cut short; once the
        // terminator is seen, nothing more is read.
        if (m_terminated || m_position >= m_bytes.size()) {
            m_cutShort = !m_terminated;
            return false;
        }
        m_blockLeft = m_bytes[m_position++];
        if (m_blockLeft == 0) {
            m_terminated = true;
            return false;
        }
        // A block that claims more bytes than remain is cut to what is there and marked cut short,
        // so reads stay inside the span.
        if (m_blockLeft > m_bytes.size() - m_position) {
            m_cutShort = true;
            m_blockLeft = m_bytes.size() - m_position;
        }
        return m_blockLeft > 0;
    }

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position;
    std::size_t m_blockLeft = 0;
    std::uint32_t m_buffer = 0;
    int m_held = 0;
    bool m_terminated = false;
    bool m_cutShort = false;
};

// All the check needs from a decode: the pixels produced (the last string may overshoot), the
// largest colour index written, and whether an impossible code stopped it.
struct LzwOutcome {
    std::uint64_t pixels = 0;
    int largestIndex = -1;
    bool badCode = false;
};

// Decodes the LZW codes, keeping for each code its string's length and largest index rather
// than the string: all that the checks need.
LzwOutcome DecodeLzw(SubBlockBits& bits, int minimumCodeSize, std::uint64_t wanted) {
    const int clear = 1 << minimumCodeSize;
    const int end = clear + 1;
    std::vector<std::uint32_t> length(kCodeCount, 1);
    std::vector<int> largest(kCodeCount, 0);
    std::vector<int> firstIndex(kCodeCount, 0);
    for (int code = 0; code < clear; ++code) {
        largest[static_cast<std::size_t>(code)] = code;
        firstIndex[static_cast<std::size_t>(code)] = code;
    }
    LzwOutcome outcome;
    int codeBits = minimumCodeSize + 1;
    // Clear and end take the codes clear and clear+1, so the first defined entry is clear+2; for
    // example, minimum size 2 gives clear 4, end 5 and first entry 6, with 3-bit codes.
    int next = clear + 2;
    int previous = -1;
    // Stops once the wanted pixels are produced, so data past the image's stated size is never
    // decoded.
    while (outcome.pixels < wanted) {
        const std::optional<int> read = bits.Read(codeBits);
        if (!read || *read == end) {
            break;
        }
        const int code = *read;
        if (code == clear) {
            codeBits = minimumCodeSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        // Rejects a code beyond the next free entry; right after a clear, or at the start, it also
        // rejects any code that is not a literal, since there is no previous string to build from.
        if (code > next || (previous < 0 && code >= clear) || (code == next && previous < 0)) {
            outcome.badCode = true;
            break;
        }
        const auto at = [](int c) {
            return static_cast<std::size_t>(c);
        };
        // At 4096 entries the table is full and stays as it is until a clear; codes still decode
        // from the entries already defined.
        if (previous >= 0 && next < static_cast<int>(kCodeCount)) {
            // The new entry: the previous string and the first index of this one (itself,
            // when the code is the one being defined).
            const int first = code == next ? firstIndex[at(previous)] : firstIndex[at(code)];
            length[at(next)] = length[at(previous)] + 1;
            largest[at(next)] = std::max(largest[at(previous)], first);
            firstIndex[at(next)] = firstIndex[at(previous)];
            ++next;
            // Widens the codes when the next entry no longer fits, for example from 3 to 4 bits
            // once next reaches 8, and never past 12 bits.
            if (next == (1 << codeBits) && codeBits < kMaxCodeBits) {
                ++codeBits;
            }
        }
        outcome.pixels += length[at(code)];
        outcome.largestIndex = std::max(outcome.largestIndex, largest[at(code)]);
        previous = code;
    }
    return outcome;
}

StructureFault Partial(std::string reason) {
    return StructureFault{false, std::move(reason)};
}

StructureFault Whole(std::string reason) {
    return StructureFault{true, std::move(reason)};
}

std::uint16_t Read16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// The first image, from its descriptor (the 0x2C that introduces it): its pixels decoded and
// checked.
std::optional<StructureFault> CheckFirstImage(std::span<const std::uint8_t> gif,
                                              std::size_t& position, std::size_t globalTable) {
    if (gif.size() - position < kDescriptorLength + 1) {
        return Whole("the GIF data ends inside its first image's descriptor");
    }
    const std::uint8_t* descriptor = gif.data() + position;
    // Width times height in 64 bits, so even 65535 by 65535 cannot overflow.
    const std::uint64_t pixels = std::uint64_t{Read16(descriptor + 5)} * Read16(descriptor + 7);
    const std::size_t localTable = ColorTableLength(descriptor[9]);
    position += kDescriptorLength + localTable;
    if (position >= gif.size()) {
        return Whole("the GIF data ends before its first image's pixels");
    }
    const int minimumCodeSize = gif[position++];
    if (minimumCodeSize > kMaxMinimumCodeSize || minimumCodeSize < 1) {
        return Whole("the GIF's LZW minimum code size " + std::to_string(minimumCodeSize) +
                     " is outside 1-11");
    }
    SubBlockBits bits(gif, position);
    const LzwOutcome outcome =
        DecodeLzw(bits, minimumCodeSize, std::min(pixels, kMaxCheckedPixels));
    // The local table wins when present; with no table at all, the index check is skipped.
    const std::size_t colors = (localTable != 0 ? localTable : globalTable) / 3;
    // Faults are tested in this order, so an out-of-range index is reported even when the stream
    // also holds a bad code or ends early.
    if (colors != 0 && outcome.largestIndex >= static_cast<int>(colors)) {
        return Partial("GIF pixel index " + std::to_string(outcome.largestIndex) +
                       " lies outside its " + std::to_string(colors) + "-colour table");
    }
    if (outcome.badCode) {
        return Partial("the GIF's LZW data holds an invalid code");
    }
    // The message clamps the count to the image size, since the last string may run past it.
    if (bits.CutShort() || outcome.pixels < std::min(pixels, kMaxCheckedPixels)) {
        return Partial("the GIF data ends early: its first image has " +
                       std::to_string(std::min(outcome.pixels, pixels)) + " of its " +
                       std::to_string(pixels) + " pixels");
    }
    if (!bits.SkipToTerminator(position)) {
        return Partial("the GIF data ends inside its first image's data");
    }
    return std::nullopt;
}

// Past an extension's sub-blocks; false when the data ends first.
bool SkipExtension(std::span<const std::uint8_t> gif, std::size_t& position) {
    // On truncated data this may step past the end; the loop then ends at once and reports
    // failure.
    position += 2; // introducer, label
    while (position < gif.size()) {
        const std::size_t block = gif[position++];
        if (block == 0) {
            return true;
        }
        if (block > gif.size() - position) {
            return false;
        }
        position += block;
    }
    return false;
}

} // namespace

std::optional<StructureFault> FindGifFault(std::span<const std::uint8_t> gif) {
    if (gif.size() < kHeaderLength) {
        return Whole("the GIF data ends inside its header");
    }
    const std::size_t globalTable = ColorTableLength(gif[10]);
    // For example, packed 0x80 gives a two-colour table of 6 bytes, so the blocks start at byte
    // 19.
    std::size_t position = kHeaderLength + globalTable;
    bool imageSeen = false;
    while (position < gif.size()) {
        const std::uint8_t block = gif[position];
        if (block == 0x3B) {
            return imageSeen ? std::nullopt
                             : std::optional(Whole("the GIF holds no image, only extensions"));
        }
        if (block == 0x21) {
            if (!SkipExtension(gif, position)) {
                // A truncated extension ends the walk; the messages after the loop then say
                // whether an image came before it.
                break;
            }
        } else if (block == 0x2C) {
            if (imageSeen) {
                // Later images are not examined: reaching a second descriptor ends the check with
                // no fault.
                return std::nullopt; // the viewer draws the first image only
            }
            if (std::optional<StructureFault> fault = CheckFirstImage(gif, position, globalTable)) {
                return fault;
            }
            imageSeen = true;
        } else {
            return imageSeen
                       ? std::optional(Partial("the GIF holds an unknown block after its image"))
                       : std::optional(Whole("the GIF holds an unknown block before any image"));
        }
    }
    return imageSeen ? std::optional(Partial("the GIF data ends before its trailer"))
                     : std::optional(Whole("the GIF holds no image: its data ends first"));
}

std::optional<StructureFault> FindIconFault(std::span<const std::uint8_t> ico) {
    // Scans backwards so that first ends at the lowest faulty index, which is the one named in the
    // reason.
    const std::vector<IconEntry> entries = ReadIconDirectory(ico);
    std::size_t empty = 0;
    std::size_t first = 0;
    for (std::size_t i = entries.size(); i-- > 0;) {
        if (entries[i].planes == 0 && entries[i].statedDepth == 0) {
            ++empty;
            first = i;
        }
    }
    if (empty == 0) {
        return std::nullopt;
    }
    // The whole image counts as lost only when every entry is empty; an empty directory has no
    // empty entries and returns earlier.
    StructureFault fault{empty == entries.size(), "icon entry " + std::to_string(first) +
                                                      " states zero planes and zero depth"};
    return fault;
}

} // namespace Gdiplus
