/*
 * An image over a NativeImage decoded from shared bytes that keeps a last-error status as GDI+
 * does. Failures set the status, GetLastStatus returns and clears it, and accessors on an image
 * that failed to load report InvalidParameter.
 */
#include "Image.h"

#include "GdiplusLifetime.h"
#include "NativeImage.h"

namespace Gdiplus {

Image::Image(const SharedBytes& bytes) {
    if (!GdiplusIsRunning()) {
        m_lastResult = GdiplusNotInitialized;
        return;
    }
    if (bytes.empty()) {
        m_lastResult = InvalidParameter;
        return;
    }
    Status status = Ok;
    m_pNativeImage = NativeImage::FromBytes(bytes, &status);
    m_lastResult = status;
}

Image::~Image() = default;

Status Image::GetLastStatus() {
    const Status status = m_lastResult;
    m_lastResult = Ok;
    return status;
}

// Only failures are recorded, so a later success does not hide an earlier error before
// GetLastStatus reads it.
Status Image::SetStatus(Status status) {
    if (status != Ok) {
        m_lastResult = status;
    }
    return status;
}

Status Image::GetBounds(RectF* srcRect, Unit* srcUnit) {
    if (srcRect == nullptr || m_pNativeImage == nullptr) {
        return SetStatus(InvalidParameter);
    }
    const QSize size = m_pNativeImage->Size();
    *srcRect = RectF(0, 0, static_cast<REAL>(size.width()), static_cast<REAL>(size.height()));
    if (srcUnit != nullptr) {
        *srcUnit = UnitPixel;
    }
    return Ok;
}

// Gives 0 when no image was loaded and keeps that failure for GetLastStatus.
UINT Image::GetWidth() {
    if (m_pNativeImage == nullptr) {
        SetStatus(InvalidParameter);
        return 0;
    }
    return static_cast<UINT>(m_pNativeImage->Size().width());
}

UINT Image::GetHeight() {
    if (m_pNativeImage == nullptr) {
        SetStatus(InvalidParameter);
        return 0;
    }
    return static_cast<UINT>(m_pNativeImage->Size().height());
}

} // namespace Gdiplus
