#pragma once

#include "GdiplusTypes.h"

namespace Gdiplus {

// How text is laid out in its layout rectangle: the horizontal alignment of each line
// (Near = left, Far = right) and the vertical alignment of the block (Near = top). Text always
// wraps at the layout width (at word boundaries, inside a word too long for a line) and is
// clipped to the layout rectangle; the format flags are kept but change nothing.
class StringFormat {
public:
    explicit StringFormat(INT formatFlags = 0, LANGID language = LANG_NEUTRAL)
        : m_formatFlags(formatFlags), m_language(language) {}
    StringFormat(const StringFormat&) = delete;
    StringFormat& operator=(const StringFormat&) = delete;

    Status SetAlignment(StringAlignment align) {
        m_alignment = align;
        return Ok;
    }
    Status SetLineAlignment(StringAlignment align) {
        m_lineAlignment = align;
        return Ok;
    }
    StringAlignment GetAlignment() const { return m_alignment; }
    StringAlignment GetLineAlignment() const { return m_lineAlignment; }
    INT GetFormatFlags() const { return m_formatFlags; }
    LANGID GetLanguage() const { return m_language; }
    Status GetLastStatus() const { return Ok; }

private:
    INT m_formatFlags;
    LANGID m_language;
    StringAlignment m_alignment = StringAlignmentNear;
    StringAlignment m_lineAlignment = StringAlignmentNear;
};

} // namespace Gdiplus
