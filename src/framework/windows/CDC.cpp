/*
 * Fills rectangles on the device context's painter, given either as corners or as origin and size,
 * in the colour's red, green and blue channels.
 */
#include "CDC.h"

#include <QColor>
#include <QPainter>

void CDC::FillSolidRect(LPCRECT lpRect, COLORREF color) {
    if (lpRect != nullptr) {
        // Corners become origin and size: {10, 20, 50, 30} fills 40 by 10 pixels at (10, 20).
        FillSolidRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left,
                      lpRect->bottom - lpRect->top, color);
    }
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
    // Without a painter, or with a width or height of zero or less, nothing is drawn.
    if (m_hDC == nullptr || cx <= 0 || cy <= 0) {
        return;
    }
    m_hDC->fillRect(QRect(x, y, cx, cy),
                    QColor(GetRValue(color), GetGValue(color), GetBValue(color)));
}
