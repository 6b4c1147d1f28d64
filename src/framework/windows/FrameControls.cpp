/*
 * Draws classic push-button and combo drop-down frames through the painter an HDC points to.
 * DrawFrameControl turns the RECT into a QRect, picks the kind from uType and the low byte of
 * uState, and draws a Windows-style bevel with qDrawWinButton; the combo kind then adds a small
 * arrow. With DFCS_ADJUSTRECT it finally shrinks the caller's rectangle by the frame width.
 */
#include "FrameControls.h"

#include "WindowConstants.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <qdrawutil.h>

#include <algorithm>

namespace {
// The classic 3-D frame is two pixels wide on each side.
constexpr int kFrameWidth = 2;

QRect ToQRect(const RECT& rect) {
    return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

void DrawComboArrow(QPainter& painter, const QRect& button, bool pushed) {
    // A filled triangle seven pixels wide and four high, centred (a pixel lower and to the
    // right while pushed), at any size of button.
    const int width = 7;
    const int height = 4;
    // For a 17 by 10 button the arrow starts at (5, 3) inside it, or (6, 4) pushed; rows are 7, 5,
    // 3 and 1 pixels wide, each indented one more, so they narrow to a point.
    const int left = button.left() + (button.width() - width) / 2 + (pushed ? 1 : 0);
    const int top = button.top() + (button.height() - height) / 2 + (pushed ? 1 : 0);
    // Saving and restoring keeps the caller's pen and brush as they were.
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (int row = 0; row < height; ++row) {
        painter.drawRect(left + row, top + row, width - 2 * row, 1);
    }
    painter.restore();
}
} // namespace

BOOL DrawFrameControl(HDC hdc, LPRECT lpRect, UINT uType, UINT uState) {
    if (hdc == nullptr || lpRect == nullptr) {
        return FALSE;
    }
    const QRect area = ToQRect(*lpRect);
    const bool pushed = (uState & DFCS_PUSHED) != 0;
    const QPalette palette = QApplication::palette();
    // Masking with 0xFF lets flag bits outside the low byte, such as the pushed flag, leave the
    // match alone.
    if (uType == DFC_BUTTON && (uState & 0xFF) == DFCS_BUTTONPUSH) {
        // An empty or inverted rectangle draws nothing but still answers TRUE and may still be
        // adjusted.
        if (area.width() > 0 && area.height() > 0) {
            qDrawWinButton(hdc, area, palette, pushed, nullptr);
        }
    } else if (uType == DFC_SCROLL && (uState & 0xFF) == DFCS_SCROLLCOMBOBOX) {
        if (area.width() > 0 && area.height() > 0) {
            const QBrush face = palette.brush(QPalette::Button);
            qDrawWinButton(hdc, area, palette, pushed, &face);
            DrawComboArrow(*hdc, area, pushed);
        }
    } else {
        return FALSE;
    }
    // Rectangle (0, 0, 20, 10) becomes (2, 2, 18, 8); a 3-wide one gets left 2 and right max(2, 1)
    // = 2, so it never inverts.
    if ((uState & DFCS_ADJUSTRECT) != 0) {
        lpRect->left += kFrameWidth;
        lpRect->top += kFrameWidth;
        lpRect->right = std::max(lpRect->left, lpRect->right - kFrameWidth);
        lpRect->bottom = std::max(lpRect->top, lpRect->bottom - kFrameWidth);
    }
    return TRUE;
}
