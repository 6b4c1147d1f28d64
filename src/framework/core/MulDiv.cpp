/*
 * Computes number × numerator / denominator on unsigned 64-bit magnitudes and restores the sign at
 * the end, so rounding is symmetric about zero.
 */
#include "MulDiv.h"

#include <cstdint>
#include <limits>

int MulDiv(int nNumber, int nNumerator, int nDenominator) {
    if (nDenominator == 0) {
        return -1;
    }
    // |product| <= 2^62 and |denominator| <= 2^31: every step below fits in 64 bits.
    const std::int64_t product = static_cast<std::int64_t>(nNumber) * nNumerator;
    const bool negative = (product < 0) != (nDenominator < 0);
    const std::uint64_t magnitude =
        product < 0 ? static_cast<std::uint64_t>(-product) : static_cast<std::uint64_t>(product);
    const std::uint64_t divisor =
        nDenominator < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(nDenominator))
                         : static_cast<std::uint64_t>(nDenominator);
    // Adding half the divisor rounds halves away from zero. Example: 7 × 1 / 2 gives (7 + 1) / 2 =
    // 4, and -7 × 1 / 2 gives -4.
    const std::uint64_t rounded = (magnitude + divisor / 2) / divisor;
    // The negative limit is one larger because the smallest int is -2^31 while the largest is 2^31
    // - 1.
    const std::uint64_t limit =
        negative ? static_cast<std::uint64_t>(std::numeric_limits<int>::max()) + 1
                 : static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    if (rounded > limit) {
        return -1;
    }
    return negative ? static_cast<int>(-static_cast<std::int64_t>(rounded))
                    : static_cast<int>(rounded);
}
