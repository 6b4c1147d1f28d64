#pragma once

// What a JPEG's frame header says, read from its markers without decoding: which process
// coded it, its precision and its colour components. Decides whether the bytes can be carried
// as they are (baseline, or extended sequential at 8 bits) and with which photometric
// interpretation.

#include <cstdint>
#include <optional>
#include <span>

namespace qxvdicom {

enum class JpegProcess { Baseline, ExtendedSequential, Progressive, Other };

struct JpegFrame {
    JpegProcess process = JpegProcess::Other;
    int precision = 0;
    int width = 0;
    int height = 0;
    int components = 0;
    bool subsampled = false; // a component's sampling factors differ from the first one's
    // An Adobe APP14 segment whose transform is 0: three components are RGB, not YCbCr.
    bool adobeUntransformed = false;
};

// The frame header of the bytes, or nothing when no start-of-frame marker is found within
// them before the first scan.
std::optional<JpegFrame> ReadJpegFrame(std::span<const std::uint8_t> bytes);

} // namespace qxvdicom
