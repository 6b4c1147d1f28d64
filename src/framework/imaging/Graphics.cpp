/*
 * Implements Graphics over a QPainter: the constructor saves the painter's state and the
 * destructor restores it. Each call checks its arguments, keeps any failure as the last status and
 * draws through the painter. Images are decoded at the device-pixel size the destination covers,
 * either on the spot or, in DrawHeld mode, from whatever decode is held, noting the image and size
 * still pending. Text goes through one StringLayout built by LayOutText, so MeasureString and
 * DrawString agree. A process-wide atomic holds the pending-pictures mode.
 */
#include "Graphics.h"

#include "GdiplusLifetime.h"
#include "NativeImage.h"
#include "StringLayout.h"

#include <QPaintDevice>
#include <QPainter>

#include <atomic>
#include <cmath>

namespace Gdiplus {

namespace {
// Shared by every Graphics on every thread, so a PendingPicturesScope on one thread also changes
// draws made elsewhere.
std::atomic<Graphics::PendingPictures> g_pendingPictures{Graphics::PendingPictures::Wait};

// A picture this small decodes in well under a millisecond: drawn at once, never pending.
constexpr std::int64_t kInlineDecodePixels = std::int64_t{256} * 256;

bool IsFinite(const RectF& rect) {
    return std::isfinite(rect.X) && std::isfinite(rect.Y) && std::isfinite(rect.Width) &&
           std::isfinite(rect.Height);
}

QRectF ToQRectF(const RectF& rect) {
    return QRectF(rect.X, rect.Y, rect.Width, rect.Height);
}

QColor ToQColor(const Color& color) {
    return QColor(color.GetR(), color.GetG(), color.GetB(), color.GetA());
}

QString TextOf(const WCHAR* string, INT length) {
    // A negative length means up to the terminating null; any other length takes exactly that many
    // UTF-16 units, nulls included.
    return length < 0 ? QString::fromUtf16(string) : QString::fromUtf16(string, length);
}

QFont RenderedFont(const Font& font, TextRenderingHint hint) {
    // Only the antialiasing strategy is adjusted; everything else comes from NativeFont unchanged.
    QFont rendered = font.NativeFont();
    switch (hint) {
    case TextRenderingHintSingleBitPerPixel:
    case TextRenderingHintSingleBitPerPixelGridFit:
        rendered.setStyleStrategy(QFont::NoAntialias);
        break;
    case TextRenderingHintAntiAlias:
    case TextRenderingHintAntiAliasGridFit:
    case TextRenderingHintClearTypeGridFit:
        rendered.setStyleStrategy(QFont::PreferAntialias);
        break;
    case TextRenderingHintSystemDefault:
        break;
    }
    return rendered;
}
// Measuring and drawing lay a text out the same way, so the box measured is the one drawn.
StringLayout LayOutText(QPainter& painter, TextRenderingHint hint, const WCHAR* string, INT length,
                        const Font& font, const RectF& layoutRect,
                        const StringFormat* stringFormat) {
    const StringFormat defaultFormat;
    const StringFormat& format = stringFormat != nullptr ? *stringFormat : defaultFormat;
    // The em size is converted at the device's logical vertical DPI, so text is sized in logical
    // pixels whatever the screen scale.
    return StringLayout(TextOf(string, length), RenderedFont(font, hint),
                        font.EmPixels(painter.device()->logicalDpiY()), ToQRectF(layoutRect),
                        format.GetAlignment(), format.GetLineAlignment(), painter.device());
}

} // namespace

Graphics::Graphics(HDC hdc) {
    if (hdc == nullptr || !hdc->isActive()) {
        m_lastResult = InvalidParameter;
        return;
    }
    if (!GdiplusIsRunning()) {
        m_lastResult = GdiplusNotInitialized;
        return;
    }
    m_hdc = hdc;
    // Saved so the destructor can undo the clip, the hints and any other settings made through
    // this object.
    m_hdc->save();
}

Graphics::~Graphics() {
    // A painter that has ended before this object is deleted is left alone, since restore needs an
    // active painter.
    if (m_hdc != nullptr && m_hdc->isActive()) {
        m_hdc->restore();
    }
}

Status Graphics::GetLastStatus() {
    const Status status = m_lastResult;
    // Reading clears the status, so a later call reports only failures since the last read.
    m_lastResult = Ok;
    return status;
}

Status Graphics::SetStatus(Status status) {
    if (status != Ok) {
        m_lastResult = status;
    }
    return status;
}

Status Graphics::SetClip(const RectF& rect, CombineMode combineMode) {
    if (!Usable()) {
        return SetStatus(InvalidParameter);
    }
    if (!IsFinite(rect)) {
        return SetStatus(InvalidParameter);
    }
    if (combineMode != CombineModeReplace && combineMode != CombineModeIntersect) {
        return SetStatus(NotImplemented);
    }
    const Qt::ClipOperation operation =
        combineMode == CombineModeReplace ? Qt::ReplaceClip : Qt::IntersectClip;
    // A rectangle without area clips everything away (Qt would turn it around instead).
    m_hdc->setClipRect(rect.IsEmptyArea() ? QRectF() : ToQRectF(rect), operation);
    return Ok;
}

Status Graphics::ResetClip() {
    if (!Usable()) {
        return SetStatus(InvalidParameter);
    }
    m_hdc->setClipping(false);
    return Ok;
}

Status Graphics::SetTextRenderingHint(TextRenderingHint newMode) {
    if (!Usable()) {
        return SetStatus(InvalidParameter);
    }
    m_textRenderingHint = newMode;
    // Only the two single-bit hints turn the painter's text antialiasing off; the hint is also
    // kept for laying out text later.
    m_hdc->setRenderHint(QPainter::TextAntialiasing,
                         newMode != TextRenderingHintSingleBitPerPixel &&
                             newMode != TextRenderingHintSingleBitPerPixelGridFit);
    return Ok;
}

void Graphics::SetPendingPictures(PendingPictures mode) {
    g_pendingPictures.store(mode);
}

Graphics::PendingPictures Graphics::GetPendingPictures() {
    return g_pendingPictures.load();
}

Status Graphics::DrawImage(Image* image, const RectF& destRect, REAL srcx, REAL srcy, REAL srcwidth,
                           REAL srcheight, Unit srcUnit, const ImageAttributes*, DrawImageAbort,
                           void*) {
    // Cleared first so that PicturePending describes only this call, even when it fails early.
    m_pendingImageId = 0;
    if (!Usable() || image == nullptr || image->Native() == nullptr) {
        return SetStatus(InvalidParameter);
    }
    if (srcUnit != UnitPixel) {
        return SetStatus(NotImplemented);
    }
    const RectF source(srcx, srcy, srcwidth, srcheight);
    if (!IsFinite(destRect) || !IsFinite(source) || destRect.IsEmptyArea() ||
        source.IsEmptyArea()) {
        return SetStatus(InvalidParameter);
    }
    NativeImage& native = *image->Native();
    const QSizeF nativeSize(native.Size());
    // A source partly outside the image is cut to the image; a source wholly outside it draws
    // nothing and still succeeds.
    const QRectF sourceInImage = ToQRectF(source).intersected(QRectF(QPointF(0, 0), nativeSize));
    if (sourceInImage.isEmpty()) {
        return Ok;
    }
    // Device pixels per source pixel, in each direction: the whole image at that scale is the
    // size worth decoding.
    const QRectF device = m_hdc->deviceTransform().mapRect(ToQRectF(destRect));
    // For example, a 400x200 image whose whole source goes to a 100x50 destination on a 2x screen
    // has a 200x100 device rectangle, so the whole image is wanted at 400*200/400 = 200 by
    // 200*100/200 = 100 device pixels.
    const QSizeF wholeDeviceSize(nativeSize.width() * device.width() / source.Width,
                                 nativeSize.height() * device.height() / source.Height);
    const QSize decodeSize = native.DecodeSizeFor(wholeDeviceSize);
    const bool smallPicture =
        std::int64_t{native.Size().width()} * native.Size().height() <= kInlineDecodePixels;
    QImage pixels;
    // Small pictures skip this branch and decode at once, even in DrawHeld mode.
    if (GetPendingPictures() == PendingPictures::DrawHeld && !smallPicture) {
        NativeImage::HeldPixels held = native.HeldPixelsAt(decodeSize);
        // A blurry or missing decode is recorded as pending unless the image reports itself
        // undecodable.
        if (!held.sharp && !native.Undecodable()) {
            m_pendingImageId = native.Id();
            m_pendingDecodeSize = decodeSize;
        }
        if (held.pixels.isNull()) {
            // The placeholder: nothing drawn, the window's background shows.
            return native.Undecodable() ? SetStatus(GenericError) : Ok;
        }
        pixels = held.pixels;
    } else {
        pixels = native.PixelsAt(decodeSize);
    }
    if (pixels.isNull()) {
        return SetStatus(GenericError);
    }
    // Held or decoded pixels may differ from the native size; for example, a 1000-wide image held
    // at 250 gives a scale of 0.25, so source x 400 becomes pixel 100.
    const qreal scaleX = pixels.width() / nativeSize.width();
    const qreal scaleY = pixels.height() / nativeSize.height();
    // With source (-10,0,100,100) on a 50x50 image and destination (0,0,200,200), the kept source
    // is (0,0,50,50) and the target starts at x 20 with width 100, so the cut part lands where it
    // would have landed uncut.
    const QRectF sourceInPixels(sourceInImage.x() * scaleX, sourceInImage.y() * scaleY,
                                sourceInImage.width() * scaleX, sourceInImage.height() * scaleY);
    // The part of the destination that the kept source covers.
    const QRectF target(destRect.X + (sourceInImage.x() - source.X) * destRect.Width / source.Width,
                        destRect.Y +
                            (sourceInImage.y() - source.Y) * destRect.Height / source.Height,
                        sourceInImage.width() * destRect.Width / source.Width,
                        sourceInImage.height() * destRect.Height / source.Height);
    // Saved and restored so the smoothing hint does not stay on the painter after this draw.
    m_hdc->save();
    // Bilinear filtering, as the imaging services do by default.
    m_hdc->setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_hdc->drawImage(target, pixels, sourceInPixels);
    m_hdc->restore();
    return Ok;
}

Status Graphics::DrawImage(Image* image, const RectF& rect) {
    if (image == nullptr || image->Native() == nullptr) {
        return SetStatus(InvalidParameter);
    }
    const QSize size = image->Native()->Size();
    return DrawImage(image, rect, 0, 0, static_cast<REAL>(size.width()),
                     static_cast<REAL>(size.height()), UnitPixel);
}

Status Graphics::FillRectangle(const Brush* brush, const RectF& rect) {
    if (!Usable() || brush == nullptr || !IsFinite(rect)) {
        return SetStatus(InvalidParameter);
    }
    if (!rect.IsEmptyArea()) {
        m_hdc->fillRect(ToQRectF(rect), ToQColor(brush->GetPaintColor()));
    }
    return Ok;
}

Status Graphics::MeasureString(const WCHAR* string, INT length, const Font* font,
                               const RectF& layoutRect, const StringFormat* stringFormat,
                               RectF* boundingBox, INT* codepointsFitted, INT* linesFilled) {
    // A font that reports itself unavailable is refused, as a null one is.
    if (!Usable() || string == nullptr || font == nullptr || !font->IsAvailable() ||
        boundingBox == nullptr || !IsFinite(layoutRect)) {
        return SetStatus(InvalidParameter);
    }
    const StringLayout layout =
        LayOutText(*m_hdc, m_textRenderingHint, string, length, *font, layoutRect, stringFormat);
    const QRectF box = layout.BoundingBox();
    *boundingBox = RectF(static_cast<REAL>(box.x()), static_cast<REAL>(box.y()),
                         static_cast<REAL>(box.width()), static_cast<REAL>(box.height()));
    if (codepointsFitted != nullptr) {
        *codepointsFitted = layout.CodepointsFitted();
    }
    if (linesFilled != nullptr) {
        *linesFilled = layout.LinesFilled();
    }
    return Ok;
}

Status Graphics::DrawString(const WCHAR* string, INT length, const Font* font,
                            const RectF& layoutRect, const StringFormat* stringFormat,
                            const Brush* brush) {
    if (!Usable() || string == nullptr || font == nullptr || !font->IsAvailable() ||
        brush == nullptr || !IsFinite(layoutRect)) {
        return SetStatus(InvalidParameter);
    }
    const StringLayout layout =
        LayOutText(*m_hdc, m_textRenderingHint, string, length, *font, layoutRect, stringFormat);
    layout.Draw(*m_hdc, ToQColor(brush->GetPaintColor()));
    return Ok;
}

} // namespace Gdiplus
