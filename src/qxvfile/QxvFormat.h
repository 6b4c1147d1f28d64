#pragma once

// The QXV file format: constants and the lenient readers of header values that every reader
// of a value shares. Header text is UTF-16 (std::u16string); a value is whatever follows the
// key's "=" on its line.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qxv {

inline constexpr int kSlotCount = 64;
// Images one slot can hold; the tile's TILE_MAX_IMAGES.
inline constexpr int kMaxImagesPerSlot = 50;
inline constexpr std::uint32_t kDefaultBack = 0xC0C0C0; // light grey, when "Back" is empty
inline constexpr std::u16string_view kMarker = u"<<END>>";
inline constexpr std::size_t kMarkerBytes = 14;
inline constexpr std::u16string_view kFmsSection = u"[FMS]";
inline constexpr std::u16string_view kCommentSection = u"[COMMENT]";
inline constexpr std::u16string_view kAlertsSection = u"[ALERTS]";

// x, y, width, height in thousandths of the view's client area.
struct QxvRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    bool operator==(const QxvRect&) const = default;
};

// White space of header lines and numbers: space, TAB, LF, vertical tab, form feed, CR. Nothing
// else (not the byte-order mark, not U+00A0).
constexpr bool IsHeaderSpace(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}
std::u16string_view TrimHeaderSpace(std::u16string_view text);

// Section and key names compare ignoring the case of A to Z only.
constexpr char16_t FoldAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix);
std::u16string FoldedCopy(std::u16string_view text);

// Lenient numbers: leading white space skipped, an optional "+" or "-", decimal digits up to the
// first other character; no digits gives 0; beyond the range gives the nearest end.
// `consumed`, when given, receives the number of units read (0 when no digit was found).
std::int64_t ReadInt64(std::u16string_view text, std::size_t* consumed = nullptr);
std::int32_t ReadInt32(std::u16string_view text, std::size_t* consumed = nullptr);

// "x;y;width;height": each number may be preceded by white space, each ";" must follow its
// number directly; reading stops at the first mismatch and the numbers not read stay 0.
QxvRect ReadRect(std::u16string_view text);

// Calls f(item) for each non-empty item of a ";"-separated list, in order.
template <typename F> void ForEachListItem(std::u16string_view list, F&& f) {
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t stop = list.find(u';', start);
        if (stop == std::u16string_view::npos) {
            stop = list.size();
        }
        if (stop > start) {
            f(list.substr(start, stop - start));
        }
        start = stop + 1;
    }
}

// A size-list item as a byte count: the low 32 bits of its 64-bit reading.
inline std::uint32_t ReadByteCount(std::u16string_view item) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ReadInt64(item)));
}

// Comment texts: every pair of consecutive TABs becomes CR LF, scanning left to right; a
// replaced pair is not looked at again (three TABs give CR, LF, TAB).
std::u16string TabPairsToCrLf(std::u16string text);

// Decimal text of a number, as "%d" writes it.
std::u16string DecimalText(std::int64_t value);

// A numbered key of the header, "<name><number>=" ("ImgSize12="), built where it stands: a load
// looks up several hundred of them, and none needs memory of its own.
class NumberedKey {
public:
    // `name` is one of the format's key names; one longer than kMaxName is cut to it.
    static constexpr std::size_t kMaxName = 16;

    NumberedKey(std::u16string_view name, std::int64_t number);

    std::u16string_view View() const { return {m_units.data(), m_length}; }
    operator std::u16string_view() const { return View(); }

private:
    // The name, a sign, 19 digits and "=".
    std::array<char16_t, kMaxName + 21> m_units{};
    std::size_t m_length = 0;
};

} // namespace qxv
