#pragma once

// Small pictures for tests, encoded in memory, and a running imaging session.

#include "Gdiplus.h"
#include "SharedBytes.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>

#include <functional>
#include <memory>

namespace fixtures {

// Whether each channel is within tolerance.
bool IsNear(QRgb pixel, const QColor& expected, int tolerance = 0);
// The bounding rectangle of the pixels (within area, when given) that match; empty when none.
QRect BoundsOf(const QImage& image, const std::function<bool(QRgb)>& matches, QRect area = QRect());

// The bytes as a shared buffer of their own.
SharedBytes BytesOf(const QByteArray& data);
// The image encoded in that Qt format ("png", "jpeg", "bmp", "tiff", "ico").
QByteArray Encode(const QImage& image, const char* format, bool progressive = false);
QImage Solid(int width, int height, const QColor& color,
             QImage::Format format = QImage::Format_ARGB32);
SharedBytes SolidPng(int width, int height, const QColor& color);
std::shared_ptr<Gdiplus::Image> MakeImage(const SharedBytes& bytes);
// A file of tests/framework/data.
QByteArray DataFile(const QString& name);

// Starts the imaging services for its lifetime, with an empty decode cache and fresh counters.
class ImagingSession {
public:
    ImagingSession();
    ~ImagingSession();
    ImagingSession(const ImagingSession&) = delete;
    ImagingSession& operator=(const ImagingSession&) = delete;

private:
    Gdiplus::ULONG_PTR m_token = 0;
};

// Draws through a Graphics made on a painter over a fresh image of that size (and device
// pixel ratio), filled with the background colour.
template <typename Draw>
QImage RenderWithGraphics(QSize size, const QColor& background, Draw draw, qreal ratio = 1.0) {
    QImage target(size * ratio, QImage::Format_ARGB32);
    target.setDevicePixelRatio(ratio);
    target.fill(background);
    QPainter painter(&target);
    {
        Gdiplus::Graphics graphics(&painter);
        draw(graphics);
    }
    painter.end();
    return target;
}

} // namespace fixtures
