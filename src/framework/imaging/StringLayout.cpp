#include "StringLayout.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

#include <algorithm>
#include <limits>

namespace Gdiplus {

namespace {
// A length no line reaches: an unbounded layout never wraps, and a line put this far down
// is out of sight. Small enough for the text engine's fixed-point coordinates.
constexpr qreal kUnboundedWidth = 1e7;

qreal AlignmentShare(StringAlignment alignment) {
    switch (alignment) {
    case StringAlignmentCenter:
        return 0.5;
    case StringAlignmentFar:
        return 1.0;
    case StringAlignmentNear:
        break;
    }
    return 0.0;
}

QString WithLineSeparators(QString text) {
    text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    text.replace(QLatin1Char('\r'), QChar::LineSeparator);
    return text;
}
} // namespace

StringLayout::StringLayout(const QString& text, const QFont& font, qreal emPixels,
                           const QRectF& layoutRect, StringAlignment alignment,
                           StringAlignment lineAlignment, QPaintDevice* device)
    : m_layout(WithLineSeparators(text), font, device), m_layoutRect(layoutRect) {
    if (text.isEmpty()) {
        return;
    }
    const qreal padding = emPixels / 6.0;
    const bool wrap = layoutRect.width() > 0;
    const bool boundedHeight = layoutRect.height() > 0;
    const qreal lineWidth =
        wrap ? std::max<qreal>(0, layoutRect.width() - 2 * padding) : kUnboundedWidth;

    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    m_layout.setTextOption(option);
    m_layout.beginLayout();
    qreal height = 0;
    qreal widest = 0;
    for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
        line.setLineWidth(lineWidth);
        if (boundedHeight && height >= layoutRect.height()) {
            // Starts below the rectangle: not kept, and no further line is made, so a long
            // text in a small rectangle costs only what shows.
            line.setPosition(QPointF(0, kUnboundedWidth));
            break;
        }
        line.setPosition(QPointF(0, height));
        height += line.height();
        widest = std::max(widest, line.naturalTextWidth());
        m_nCodepoints = line.textStart() + line.textLength();
        ++m_nLines;
    }
    m_layout.endLayout();

    const qreal area = wrap ? lineWidth : widest;
    const qreal top = boundedHeight ? std::max<qreal>(0, layoutRect.height() - height) *
                                          AlignmentShare(lineAlignment)
                                    : 0;
    qreal left = std::numeric_limits<qreal>::max();
    qreal right = std::numeric_limits<qreal>::lowest();
    for (int i = 0; i < m_nLines; ++i) {
        QTextLine line = m_layout.lineAt(i);
        const qreal x = padding + (area - line.naturalTextWidth()) * AlignmentShare(alignment);
        line.setPosition(QPointF(x, top + line.y()));
        left = std::min(left, x - padding);
        right = std::max(right, x + line.naturalTextWidth() + padding);
    }
    const qreal boxHeight = boundedHeight ? std::min(height, layoutRect.height()) : height;
    m_boundingBox = QRectF(layoutRect.x() + left, layoutRect.y() + top, right - left, boxHeight);
}

void StringLayout::Draw(QPainter& painter, const QColor& color) const {
    if (m_nLines == 0) {
        return;
    }
    // Qt's PDF engine, drawn through a widget rendering's shared painter, restores a clip
    // mapped twice by the painter's transform, which would hide whatever is drawn after the
    // text: the clip in force is set again once the text's own clip is gone.
    const bool clipAgain = painter.hasClipping() && painter.paintEngine() != nullptr &&
                           painter.paintEngine()->type() == QPaintEngine::Pdf;
    const QPainterPath previousClip = clipAgain ? painter.clipPath() : QPainterPath();
    painter.save();
    const QRectF clip = m_layoutRect.normalized();
    if (m_layoutRect.width() > 0 && m_layoutRect.height() > 0) {
        painter.setClipRect(clip, Qt::IntersectClip);
    }
    painter.setPen(color);
    for (int i = 0; i < m_nLines; ++i) {
        m_layout.lineAt(i).draw(&painter, m_layoutRect.topLeft());
    }
    painter.restore();
    if (clipAgain) {
        painter.setClipPath(previousClip, Qt::ReplaceClip);
    }
}

} // namespace Gdiplus
