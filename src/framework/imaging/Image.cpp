/*
 * Defers the native image until first needed: the constructor only records the bytes, and
 * Native(), which every query calls first, reads the header once, stores its status as the last
 * status and drops the pending bytes. Query failures go through SetStatus, which records only
 * failures, and GetLastStatus returns that record and resets it.
 */
#include "Image.h"

#include "GdiplusLifetime.h"
#include "NativeImage.h"

namespace Gdiplus {

Image::Image(const DeferredBytes& bytes) {
    // No bytes are kept and the header stays unpending, so Native() returns null from then on.
    if (!GdiplusIsRunning()) {
        m_lastResult = GdiplusNotInitialized;
        return;
    }
    if (bytes.empty()) {
        m_lastResult = InvalidParameter;
        return;
    }
    m_pendingBytes = bytes;
    m_bHeaderPending = true;
}

NativeImage* Image::Native() const {
    // Cleared before reading, so a header that fails to read is not tried again.
    if (m_bHeaderPending) {
        m_bHeaderPending = false;
        Status status = Ok;
        m_pNativeImage = NativeImage::FromSource(m_pendingBytes, &status);
        m_lastResult = status;
        m_pendingBytes = DeferredBytes(); // the native image keeps its own source
    }
    return m_pNativeImage.get();
}

std::shared_ptr<NativeImage> Image::SharedNative() const {
    Native();
    return m_pNativeImage;
}

std::uint64_t Image::DecodeId() const {
    const NativeImage* native = Native();
    return native != nullptr ? native->Id() : 0;
}

Image::~Image() = default;

Status Image::GetLastStatus() {
    // Native() first, so a header failure is reported even when no query has run yet.
    Native();
    const Status status = m_lastResult;
    m_lastResult = Ok;
    return status;
}

Status Image::SetStatus(Status status) {
    // Ok never overwrites an earlier failure that has not yet been read.
    if (status != Ok) {
        m_lastResult = status;
    }
    return status;
}

Status Image::GetBounds(RectF* srcRect, Unit* srcUnit) {
    if (srcRect == nullptr || Native() == nullptr) {
        return SetStatus(InvalidParameter);
    }
    const QSize size = Native()->Size();
    *srcRect = RectF(0, 0, static_cast<REAL>(size.width()), static_cast<REAL>(size.height()));
    if (srcUnit != nullptr) {
        *srcUnit = UnitPixel;
    }
    return Ok;
}

UINT Image::GetWidth() {
    if (Native() == nullptr) {
        SetStatus(InvalidParameter);
        return 0;
    }
    return static_cast<UINT>(Native()->Size().width());
}

UINT Image::GetHeight() {
    if (Native() == nullptr) {
        SetStatus(InvalidParameter);
        return 0;
    }
    return static_cast<UINT>(Native()->Size().height());
}

} // namespace Gdiplus
