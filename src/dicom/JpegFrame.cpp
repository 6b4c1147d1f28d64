/*
 * Reads a JPEG's frame header by walking its marker segments from the start of image, skipping
 * each by its length, until a start-of-frame segment is found. An Adobe APP14 segment seen earlier
 * records whether the components are untransformed. A malformed marker, a truncated segment or a
 * scan before any frame gives nothing.
 */
#include "JpegFrame.h"

namespace qxvdicom {

namespace {

constexpr std::uint8_t kMarker = 0xFF;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kAdobe = 0xEE;

bool IsStartOfFrame(std::uint8_t code) {
    // C0-CF except DHT (C4), JPG (C8) and DAC (CC).
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// Only the three processes a caller tells apart are named; lossless, hierarchical and
// arithmetic-coded frames all map to Other.
JpegProcess ProcessOf(std::uint8_t code) {
    switch (code) {
    case 0xC0:
        return JpegProcess::Baseline;
    case 0xC1:
        return JpegProcess::ExtendedSequential;
    case 0xC2:
        return JpegProcess::Progressive;
    default:
        return JpegProcess::Other;
    }
}

// A big-endian 16-bit value at `at`; callers keep both bytes within the span.
int Word(std::span<const std::uint8_t> bytes, std::size_t at) {
    return (bytes[at] << 8) | bytes[at + 1];
}

} // namespace

std::optional<JpegFrame> ReadJpegFrame(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4 || bytes[0] != kMarker || bytes[1] != kStartOfImage) {
        return std::nullopt;
    }
    bool adobeUntransformed = false;
    std::size_t at = 2;
    // Four bytes are needed for a marker and its length; a stream that ends sooner gives nothing.
    while (at + 4 <= bytes.size()) {
        if (bytes[at] != kMarker) {
            return std::nullopt;
        }
        const std::uint8_t code = bytes[at + 1];
        if (code == kMarker) { // fill byte
            ++at;
            continue;
        }
        if (code == kStartOfScan) {
            return std::nullopt;
        }
        // The length counts its own two bytes but not the marker, so the payload starts at at + 4
        // and the next marker sits at at + 2 + length. For example, a marker at 2 with length 16
        // puts the next one at 20.
        const std::size_t length = static_cast<std::size_t>(Word(bytes, at + 2));
        const std::size_t segment = at + 4;
        if (length < 2 || segment + length - 2 > bytes.size()) {
            return std::nullopt;
        }
        // Byte 11 of the payload, after the identifier, version and two flag words, is the
        // transform; only "Ad" of the identifier is checked.
        if (code == kAdobe && length >= 14 && bytes[segment] == 'A' && bytes[segment + 1] == 'd') {
            adobeUntransformed = bytes[segment + 11] == 0;
        }
        if (IsStartOfFrame(code)) {
            if (length < 8) {
                return std::nullopt;
            }
            JpegFrame frame;
            frame.process = ProcessOf(code);
            frame.precision = bytes[segment];
            frame.height = Word(bytes, segment + 1);
            frame.width = Word(bytes, segment + 3);
            frame.components = bytes[segment + 5];
            // Each component takes three bytes after six header bytes, so three components need a
            // length of at least 17.
            if (length < 8 + 3 * static_cast<std::size_t>(frame.components)) {
                return std::nullopt;
            }
            // Each component's sampling byte is compared with the first one's. YCbCr 4:2:0 (0x22,
            // 0x11, 0x11) is therefore subsampled, and a single component never is.
            for (int c = 1; c < frame.components; ++c) {
                if (bytes[segment + 6 + 3 * static_cast<std::size_t>(c) + 1] !=
                    bytes[segment + 6 + 1]) {
                    frame.subsampled = true;
                }
            }
            frame.adobeUntransformed = adobeUntransformed;
            return frame;
        }
        at = segment + length - 2;
    }
    return std::nullopt;
}

} // namespace qxvdicom
