#pragma once

#include "WindowStructs.h"

// A device context: the QPainter that draws on a window during one paint or owner-draw
// request. It does not own the painter.
class CDC {
public:
    CDC() = default;
    explicit CDC(HDC hDC) : m_hDC(hDC) {}
    virtual ~CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC GetSafeHdc() const { return m_hDC; }

    // Fills the rectangle with a solid colour; an empty rectangle fills nothing.
    void FillSolidRect(LPCRECT lpRect, COLORREF color);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);

    HDC m_hDC = nullptr;
};
