/*
 * Builds test images in memory and inspects rendered ones. Solid fills a QImage, Encode writes it
 * through QImageWriter into a QByteArray, and BytesOf copies those bytes into a SharedBytes
 * buffer; SolidPng chains all three, and MakeImage wraps the buffer in a Gdiplus::Image. DataFile
 * reads prepared files, while IsNear and BoundsOf check pixels after drawing. ImagingSession
 * starts Gdiplus for its lifetime and clears the shared decode cache and its counters.
 */
#include "ImageFixtures.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

#include <cstdlib>
#include <stdexcept>

namespace fixtures {

SharedBytes BytesOf(const QByteArray& data) {
    // Copies the bytes into a new buffer, so the result keeps no link to data's storage.
    return SharedBytes(std::make_shared<SharedBytes::Buffer>(data.begin(), data.end()));
}

QByteArray Encode(const QImage& image, const char* format, bool progressive) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    // A failed write throws rather than returning empty bytes that a test could mistake for a
    // valid fixture.
    if (!writer.write(image)) {
        throw std::runtime_error("cannot encode the fixture");
    }
    return data;
}

QImage Solid(int width, int height, const QColor& color, QImage::Format format) {
    QImage image(width, height, format);
    image.fill(color);
    return image;
}

SharedBytes SolidPng(int width, int height, const QColor& color) {
    return BytesOf(Encode(Solid(width, height, color), "png"));
}

std::shared_ptr<Gdiplus::Image> MakeImage(const SharedBytes& bytes) {
    return std::make_shared<Gdiplus::Image>(bytes);
}

QByteArray DataFile(const QString& name) {
    // QXV_TEST_DATA_DIR is a string literal, joined to the slash at compile time before the name
    // is appended.
    QFile file(QStringLiteral(QXV_TEST_DATA_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("missing test data file");
    }
    return file.readAll();
}

bool IsNear(QRgb pixel, const QColor& expected, int tolerance) {
    // Alpha is ignored; with tolerance 10, a pixel of (250, 255, 245) counts as near white.
    return std::abs(qRed(pixel) - expected.red()) <= tolerance &&
           std::abs(qGreen(pixel) - expected.green()) <= tolerance &&
           std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

QRect BoundsOf(const QImage& image, const std::function<bool(QRgb)>& matches, QRect area) {
    // A null area means the whole image; any other area is clipped to the image so pixel() stays
    // in range.
    area = area.isNull() ? image.rect() : area.intersected(image.rect());
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (matches(image.pixel(x, y))) {
                // Uniting with the null starting rectangle gives the pixel itself, so matches at
                // (2,3) and (5,1) end as QRect(2,1,4,3).
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

ImagingSession::ImagingSession() {
    const Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&m_token, &input, nullptr);
    // Emptying the process-wide cache keeps images decoded by an earlier test from being found by
    // the next.
    Gdiplus::DecodeCache::Instance().Clear();
    Gdiplus::DecodeCache::Instance().ResetCounters();
}

ImagingSession::~ImagingSession() {
    Gdiplus::GdiplusShutdown(m_token);
}

} // namespace fixtures
