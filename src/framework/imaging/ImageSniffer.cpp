/*
 * Recognises a format by testing fixed leading byte patterns in turn, where the first match wins.
 * It maps a recognised format to the format name Qt's image reader takes, and walks a PNG's chunk
 * lengths to check that each chunk fits the bytes. The checks only read the span; none copies or
 * allocates.
 */
#include "ImageSniffer.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace Gdiplus {

namespace {
constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// Each chunk holds a 4-byte length, a 4-byte type, its data and a 4-byte CRC.
constexpr std::size_t kChunkOverhead = 12; // length, type, CRC
constexpr std::uint32_t kMaxPngChunkLength = 0x7FFFFFFFu;

bool StartsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix) {
    // Input shorter than the prefix fails rather than reading past its end.
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// The text's terminator is not compared, only its strlen characters.
bool StartsWith(std::span<const std::uint8_t> bytes, const char* text) {
    const std::size_t length = std::strlen(text);
    return bytes.size() >= length && std::memcmp(bytes.data(), text, length) == 0;
}

// PNG chunk lengths are big-endian.
std::uint32_t ReadBigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}
} // namespace

ImageFormat SniffImageFormat(std::span<const std::uint8_t> bytes) {
    static constexpr std::array<std::uint8_t, 3> kJpeg{0xFF, 0xD8, 0xFF};
    static constexpr std::array<std::uint8_t, 4> kTiffLittle{'I', 'I', 0x2A, 0x00};
    static constexpr std::array<std::uint8_t, 4> kTiffBig{'M', 'M', 0x00, 0x2A};
    static constexpr std::array<std::uint8_t, 4> kIco{0x00, 0x00, 0x01, 0x00};
    if (StartsWith(bytes, kPngSignature)) {
        return ImageFormat::Png;
    }
    if (StartsWith(bytes, kJpeg)) {
        return ImageFormat::Jpeg;
    }
    if (StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a")) {
        return ImageFormat::Gif;
    }
    if (StartsWith(bytes, kTiffLittle) || StartsWith(bytes, kTiffBig)) {
        return ImageFormat::Tiff;
    }
    // A "BM" prefix alone is not enough: fewer than 26 bytes fall through.
    if (StartsWith(bytes, "BM") && bytes.size() >= 26) {
        return ImageFormat::Bmp;
    }
    // An icon directory: reserved 0, type 1, and at least one image.
    if (StartsWith(bytes, kIco) && bytes.size() >= 6 && (bytes[4] != 0 || bytes[5] != 0)) {
        // Example: 00 00 01 00 followed by a count of 00 00 gives Unknown.
        return ImageFormat::Ico;
    }
    return ImageFormat::Unknown;
}

const char* QtFormatName(ImageFormat format) {
    switch (format) {
    case ImageFormat::Png:
        return "png";
    case ImageFormat::Jpeg:
        return "jpeg";
    case ImageFormat::Bmp:
        return "bmp";
    case ImageFormat::Gif:
        return "gif";
    case ImageFormat::Tiff:
        return "tiff";
    case ImageFormat::Ico:
        return "ico";
    case ImageFormat::Unknown:
        break;
    }
    // Unknown, and any value outside the switch, gives an empty name.
    return "";
}

bool PngChunksWithinBounds(std::span<const std::uint8_t> bytes) {
    if (!StartsWith(bytes, kPngSignature)) {
        return false;
    }
    // The walk starts at the first chunk, just after the signature.
    std::size_t position = kPngSignature.size();
    while (position < bytes.size()) {
        const std::size_t remaining = bytes.size() - position;
        // Fewer than 12 bytes left means a chunk cut short.
        if (remaining < kChunkOverhead) {
            return false;
        }
        const std::uint32_t length = ReadBigEndian32(bytes.data() + position);
        // remaining is at least 12 here, so the subtraction cannot wrap. Example: 20 bytes left
        // and length 9 fails, since 9 > 8.
        if (length > kMaxPngChunkLength || length > remaining - kChunkOverhead) {
            return false;
        }
        // The type is read before position advances past the chunk.
        const bool end = std::memcmp(bytes.data() + position + 4, "IEND", 4) == 0;
        position += kChunkOverhead + length;
        if (end) {
            // Bytes after IEND are not examined. A walk that reaches the end exactly without IEND
            // also returns true.
            break;
        }
    }
    return true;
}

} // namespace Gdiplus
