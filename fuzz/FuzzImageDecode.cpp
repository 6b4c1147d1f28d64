// Arbitrary bytes decoded through the imaging layer and drawn at a shown size, as a tile draws
// its picture. The first four bytes choose the destination (width and height, 1 to 256 pixels)
// and a source rectangle; the rest is the encoded image.

#include "FuzzImagingStart.h"
#include "Gdiplus.h"
#include "SharedBytes.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

constexpr std::size_t kSizeBytes = 4;
// Small destinations keep each input fast; the decoded size still follows the picture's own.
constexpr int kLargestSide = 256;
// A tight cache budget, so eviction and resampling run too, not only fresh decodes.
constexpr std::size_t kFuzzCacheBudget = std::size_t{4} << 20;

void StartOnce() {
    static const bool started = [] {
        StartImagingOnce("fuzz_image_decode");
        Gdiplus::DecodeCache::Instance().SetBudget(kFuzzCacheBudget);
        return true;
    }();
    (void)started;
}

void Draw(Gdiplus::Image& image, QImage& target, const Gdiplus::RectF& source) {
    QPainter painter(&target);
    Gdiplus::Graphics graphics(&painter);
    const Gdiplus::RectF whole(0, 0, static_cast<Gdiplus::REAL>(target.width()),
                               static_cast<Gdiplus::REAL>(target.height()));
    graphics.DrawImage(&image, whole);
    graphics.DrawImage(&image, whole, source.X, source.Y, source.Width, source.Height,
                       Gdiplus::UnitPixel);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    StartOnce();
    if (size < kSizeBytes) {
        return 0;
    }
    const int width = 1 + data[0] % kLargestSide;
    const int height = 1 + data[1] % kLargestSide;
    auto buffer = std::make_shared<const SharedBytes::Buffer>(data + kSizeBytes, data + size);
    Gdiplus::Image image{SharedBytes(buffer)};

    Gdiplus::RectF bounds;
    Gdiplus::Unit unit = Gdiplus::UnitPixel;
    const bool decodable = image.GetBounds(&bounds, &unit) == Gdiplus::Ok;
    if (decodable != image.HasNativeImage() ||
        (decodable && (bounds.Width < 1 || bounds.Height < 1))) {
        std::abort(); // the bounds query answers exactly for images with a native image
    }
    // Part of the picture, as the zoomed tiles and the chooser draw it.
    const Gdiplus::RectF source(static_cast<Gdiplus::REAL>(data[2] % 8) * bounds.Width / 8,
                                static_cast<Gdiplus::REAL>(data[3] % 8) * bounds.Height / 8,
                                bounds.Width / 2, bounds.Height / 2);
    QImage target(width, height, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::gray);
    Draw(image, target, source);
    // The same picture smaller: served from the decode already kept, or decoded again.
    QImage smaller(std::max(1, width / 3), std::max(1, height / 3),
                   QImage::Format_ARGB32_Premultiplied);
    Draw(image, smaller, source);
    return 0;
}
