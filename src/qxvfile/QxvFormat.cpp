/*
 * Implements the shared lenient readers of header values: trimming, ASCII case folding and
 * comparison, saturating decimal parsing, rectangles and decimal text. ReadInt32 and ReadInt64
 * share one template, and ReadRect builds on ReadInt32's consumed count to step through
 * "x;y;cx;cy". NumberedKey and DecimalText write digits the same way, working from an unsigned
 * magnitude so that the most negative value needs no special case.
 */
#include "QxvFormat.h"

#include <algorithm>
#include <limits>

namespace qxv {

// Two indices close in from both ends. Empty or all-space input gives an empty view.
std::u16string_view TrimHeaderSpace(std::u16string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsHeaderSpace(text[first])) {
        ++first;
    }
    while (last > first && IsHeaderSpace(text[last - 1])) {
        --last;
    }
    return text.substr(first, last - first);
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    // The size check comes first, so a longer or shorter b cannot pass as a mere prefix match.
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    if (prefix.size() > text.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (FoldAscii(text[i]) != FoldAscii(prefix[i])) {
            return false;
        }
    }
    return true;
}

// Folding maps each unit to exactly one unit, so the copy keeps the original's length and any
// offset into one also points at the same place in the other.
std::u16string FoldedCopy(std::u16string_view text) {
    std::u16string folded(text);
    for (char16_t& c : folded) {
        c = FoldAscii(c);
    }
    return folded;
}

namespace {

// Reads the magnitude into an unsigned 64-bit value that saturates at `limit`.
template <typename Int> Int ReadSaturated(std::u16string_view text, std::size_t* consumed) {
    std::size_t i = 0;
    while (i < text.size() && IsHeaderSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // For a negative number the limit is one past the type's maximum, so for int32 "-2147483648"
    // reads exactly and "-2147483649" saturates to the minimum.
    const std::uint64_t limit =
        negative ? static_cast<std::uint64_t>(std::numeric_limits<Int>::max()) + 1
                 : static_cast<std::uint64_t>(std::numeric_limits<Int>::max());
    std::uint64_t magnitude = 0;
    const std::size_t digitsStart = i;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        const auto digit = static_cast<std::uint64_t>(text[i] - u'0');
        // Once magnitude reaches the limit it stays there, so for int32 "99999999999" reads as
        // 2147483647 while the loop still consumes every digit.
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
        ++i;
    }
    // The count covers leading space and the sign as well: " -12x" gives 4. Space or a sign with
    // no digit after it gives 0.
    if (consumed != nullptr) {
        *consumed = i == digitsStart ? 0 : i;
    }
    if (i == digitsStart) {
        return 0;
    }
    if (negative) {
        // -limit fits: limit is at most |min|.
        return magnitude == 0 ? 0 : static_cast<Int>(-static_cast<Int>(magnitude - 1) - 1);
    }
    return static_cast<Int>(magnitude);
}

} // namespace

std::int64_t ReadInt64(std::u16string_view text, std::size_t* consumed) {
    return ReadSaturated<std::int64_t>(text, consumed);
}

std::int32_t ReadInt32(std::u16string_view text, std::size_t* consumed) {
    return ReadSaturated<std::int32_t>(text, consumed);
}

QxvRect ReadRect(std::u16string_view text) {
    QxvRect rect;
    // The pointer table lets one loop fill the four fields in order. An early break leaves the
    // remaining fields at their 0 defaults.
    std::int32_t* fields[] = {&rect.x, &rect.y, &rect.cx, &rect.cy};
    for (std::size_t f = 0; f < 4; ++f) {
        std::size_t used = 0;
        const std::int32_t value = ReadInt32(text, &used);
        if (used == 0) {
            break;
        }
        *fields[f] = value;
        // Removes the leading space and sign too, so the next check sees the unit right after the
        // digits.
        text.remove_prefix(used);
        // No ";" is needed after the fourth number, and anything after it is ignored.
        if (f < 3) {
            if (text.empty() || text.front() != u';') {
                break;
            }
            text.remove_prefix(1);
        }
    }
    return rect;
}

std::u16string TabPairsToCrLf(std::u16string text) {
    // After a pair is replaced, the next step tests the new LF, which is not a TAB, so pairs never
    // overlap.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == u'\t' && text[i + 1] == u'\t') {
            text[i] = u'\r';
            text[i + 1] = u'\n';
        }
    }
    return text;
}

NumberedKey::NumberedKey(std::u16string_view name, std::int64_t number) {
    const std::size_t nameLength = std::min(name.size(), kMaxName);
    std::copy_n(name.begin(), nameLength, m_units.begin());
    m_length = nameLength;
    std::array<char16_t, 20> digits{};
    std::size_t count = 0;
    // The unsigned subtraction gives the magnitude of INT64_MIN without signed overflow.
    std::uint64_t magnitude =
        number < 0 ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
    // A do-while so that 0 still yields "0". Digits come out least significant first and are
    // copied back in reverse, so NumberedKey(u"Loc", -7) gives "Loc-7=".
    do {
        digits[count++] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (number < 0) {
        m_units[m_length++] = u'-';
    }
    while (count > 0) {
        m_units[m_length++] = digits[--count];
    }
    m_units[m_length++] = u'=';
}

std::u16string DecimalText(std::int64_t value) {
    std::u16string digits;
    std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    do {
        // Inserting at the front puts the most significant digit first: -42 builds "2", then "42",
        // then "-42".
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) {
        digits.insert(digits.begin(), u'-');
    }
    return digits;
}

} // namespace qxv
