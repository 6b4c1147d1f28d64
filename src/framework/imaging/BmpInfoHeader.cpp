/*
 * Two remedies for BMP headers that Qt's reader mishandles, both reading fields little-endian at
 * fixed offsets after the 14-byte file header. DecodeBitfieldsBmp parses a bitmask BMP itself and
 * converts each pixel through per-channel masks into ARGB32. WidenedBmpHeader copies a file whose
 * information header is 52 or 56 bytes, pads that header with zeros to 108 bytes, and moves the
 * file-header offsets that lie past it.
 */
#include "BmpInfoHeader.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>

namespace Gdiplus {

namespace {

// Length of the BMP file header; the information header starts right after it.
constexpr std::size_t kFileHeaderLength = 14;
// Length the 52- and 56-byte headers are widened to.
constexpr std::uint32_t kWidenedLength = 108;

std::uint32_t ReadLittleEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

void WriteLittleEndian32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::uint16_t ReadLittleEndian16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Compression codes of the information header that mean the pixels are laid out by masks.
constexpr std::uint32_t kBitfields = 3;
constexpr std::uint32_t kAlphaBitfields = 6;

// One channel's mask: where it sits and how many values it holds.
class Channel {
public:
    // The shift is the mask's trailing zero count and largest is the mask shifted down. Example:
    // mask 0xF800 gives shift 11 and largest 31.
    explicit Channel(std::uint32_t mask)
        : m_mask(mask), m_shift(mask == 0 ? 0 : std::countr_zero(mask)),
          m_largest(mask == 0 ? 0 : mask >> m_shift) {}
    bool Present() const { return m_mask != 0; }
    int Value(std::uint32_t pixel) const {
        if (m_largest == 0) {
            return 0;
        }
        const std::uint64_t raw = (pixel & m_mask) >> m_shift;
        // Scales the channel to 0..255 with rounding. Example with largest 31: raw 31 gives 255;
        // raw 16 gives (4080 + 15) / 31 = 132.
        return static_cast<int>((raw * 255 + m_largest / 2) / m_largest);
    }

private:
    std::uint32_t m_mask;
    int m_shift;
    std::uint32_t m_largest;
};

} // namespace

std::optional<QImage> DecodeBitfieldsBmp(std::span<const std::uint8_t> bmp, std::int64_t maxBytes) {
    constexpr std::size_t kInfo = kFileHeaderLength;
    // Forty bytes is the smallest information header whose fields are read below.
    if (bmp.size() < kInfo + 40 || bmp[0] != 'B' || bmp[1] != 'M') {
        return std::nullopt;
    }
    const std::uint32_t headerLength = ReadLittleEndian32(bmp.data() + kInfo);
    // Within the information header, the bit count sits at offset 14 and the compression at offset
    // 16.
    const int bits = ReadLittleEndian16(bmp.data() + kInfo + 14);
    const std::uint32_t compression = ReadLittleEndian32(bmp.data() + kInfo + 16);
    if (headerLength < 40 || (bits != 16 && bits != 32) ||
        (compression != kBitfields && compression != kAlphaBitfields)) {
        return std::nullopt;
    }
    // The masks: within a header of 52 bytes or more, else right after the 40-byte one.
    const std::size_t masksAt = kInfo + 40;
    // An alpha mask is read when the header is long enough to hold one or the compression says
    // alpha bitfields.
    const bool alphaMask = headerLength >= 56 || compression == kAlphaBitfields;
    if (bmp.size() < masksAt + (alphaMask ? 16 : 12)) {
        // From here on a present but null image marks a mask BMP that cannot be decoded, as
        // distinct from nullopt for any other BMP.
        return QImage();
    }
    const Channel red(ReadLittleEndian32(bmp.data() + masksAt));
    const Channel green(ReadLittleEndian32(bmp.data() + masksAt + 4));
    const Channel blue(ReadLittleEndian32(bmp.data() + masksAt + 8));
    const Channel alpha(alphaMask ? ReadLittleEndian32(bmp.data() + masksAt + 12) : 0);

    const auto width = static_cast<std::int32_t>(ReadLittleEndian32(bmp.data() + kInfo + 4));
    const auto storedHeight = static_cast<std::int32_t>(ReadLittleEndian32(bmp.data() + kInfo + 8));
    // A negative stored height means rows are stored top to bottom.
    const bool topDown = storedHeight < 0;
    const std::int64_t height = topDown ? -std::int64_t{storedHeight} : storedHeight;
    // The limit counts 4 output bytes per pixel. Example: 1000 × 1000 needs 4,000,000.
    if (width <= 0 || height <= 0 || std::int64_t{width} * height * 4 > maxBytes) {
        return QImage();
    }
    // Rows are padded to whole 4-byte words. Example: width 3 at 16 bits is 6 bytes, so (6 + 3) /
    // 4 × 4 = 8.
    const std::uint64_t stride =
        (std::uint64_t{static_cast<std::uint32_t>(width)} * static_cast<unsigned>(bits) / 8 + 3) /
        4 * 4;
    const std::uint32_t pixelsAt = ReadLittleEndian32(bmp.data() + 10);
    // The offset is checked first, so bmp.size() - pixelsAt cannot wrap around.
    if (pixelsAt > bmp.size() ||
        stride * static_cast<std::uint64_t>(height) > bmp.size() - pixelsAt) {
        return QImage();
    }
    QImage image(width, static_cast<int>(height), QImage::Format_ARGB32);
    // QImage gives a null image when it cannot allocate the pixels.
    if (image.isNull()) {
        return image;
    }
    const int bytesPerPixel = bits / 8;
    for (int y = 0; y < image.height(); ++y) {
        // A bottom-up file stores the picture's last row first.
        const std::int64_t storedRow = topDown ? y : height - 1 - y;
        const std::uint8_t* in =
            bmp.data() + pixelsAt + stride * static_cast<std::uint64_t>(storedRow);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x, in += bytesPerPixel) {
            const std::uint32_t pixel =
                bytesPerPixel == 4 ? ReadLittleEndian32(in) : ReadLittleEndian16(in);
            out[x] = qRgba(red.Value(pixel), green.Value(pixel), blue.Value(pixel),
                           alpha.Present() ? alpha.Value(pixel) : 255);
        }
    }
    return image;
}

std::optional<SharedBytes> WidenedBmpHeader(const SharedBytes& bmp) {
    const std::span<const std::uint8_t> in = bmp.span();
    if (in.size() < kFileHeaderLength + 4 || in[0] != 'B' || in[1] != 'M') {
        return std::nullopt;
    }
    const std::uint32_t headerLength = ReadLittleEndian32(in.data() + kFileHeaderLength);
    // Only these two lengths are widened; the bytes must hold the whole header before it is
    // copied.
    if ((headerLength != 52 && headerLength != 56) ||
        in.size() < kFileHeaderLength + headerLength) {
        return std::nullopt;
    }
    // 56 or 52 zero bytes, placed right after the old header, fill the added colour-space fields.
    const std::uint32_t added = kWidenedLength - headerLength;
    const std::size_t headerEnd = kFileHeaderLength + headerLength;
    auto widened = std::make_shared<SharedBytes::Buffer>();
    widened->reserve(in.size() + added);
    widened->insert(widened->end(), in.begin(),
                    in.begin() + static_cast<std::ptrdiff_t>(headerEnd));
    widened->insert(widened->end(), added, 0);
    widened->insert(widened->end(), in.begin() + static_cast<std::ptrdiff_t>(headerEnd), in.end());
    std::uint8_t* out = widened->data();
    // The copied header still carries its old length, so it is rewritten as 108.
    WriteLittleEndian32(out + kFileHeaderLength, kWidenedLength);
    // The file length and the pixels' offset move by the bytes added, when they lie past the
    // header as they should (saturating: a hostile offset stays out of range, never wraps).
    for (const std::size_t field : {std::size_t{2}, std::size_t{10}}) {
        const std::uint32_t value = ReadLittleEndian32(out + field);
        if (value >= headerEnd) {
            WriteLittleEndian32(out + field,
                                value > UINT32_MAX - added ? UINT32_MAX : value + added);
        }
    }
    // The new buffer owns the widened bytes; the input slice is left as it was.
    return SharedBytes(std::shared_ptr<const SharedBytes::Buffer>(std::move(widened)));
}

} // namespace Gdiplus
