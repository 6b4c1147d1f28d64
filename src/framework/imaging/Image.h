#pragma once

// An image of the imaging services, decoded from bytes in memory.
//
// Constructing keeps the bytes; the header (the format, recognised from the bytes: PNG, JPEG,
// BMP, GIF's first frame, TIFF, ICO; and the size) is read on the first call that needs it, so a
// file of thousands of images opens without reading the headers of those never shown. The bytes are
// a SharedBytes slice of the buffer they came in, which the image keeps alive instead of copying,
// or a range of an open file (DeferredBytes), read only when the image is used: a JPEG's header
// from the first bytes, its pixels on each decode, after which its bytes are dropped again.
// Pixels are decoded when the image is drawn, at the size drawn (see DecodeCache). Bytes that
// cannot be decoded still make an image, without a native image: its bounds query fails and it
// draws nothing. Each call's status is kept as the image's last status.

#include "DeferredBytes.h"
#include "GdiplusTypes.h"
#include "RectF.h"
#include "SharedBytes.h"

#include <cstdint>
#include <memory>

namespace Gdiplus {

class NativeImage;

class Image {
public:
    explicit Image(const DeferredBytes& bytes);
    virtual ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // The status of the last call, which is then reset to Ok.
    Status GetLastStatus();
    // X, Y, width and height in pixels; *srcUnit (when given) becomes UnitPixel. Fails
    // (InvalidParameter) for an image without a native image, leaving *srcRect unchanged.
    Status GetBounds(RectF* srcRect, Unit* srcUnit);
    // 0 for an image without a native image.
    UINT GetWidth();
    UINT GetHeight();

    bool HasNativeImage() const { return Native() != nullptr; }
    // The id its decodes go by (DecodeLandings, DecodeCache); 0 without a native image.
    std::uint64_t DecodeId() const;
    // The native image, shared with the decodes underway for it; null as Native().
    std::shared_ptr<NativeImage> SharedNative() const;

protected:
    Status SetStatus(Status status);

private:
    friend class Graphics;

    // The native image, its header read on the first call; null when the bytes do not decode.
    NativeImage* Native() const;

    mutable DeferredBytes m_pendingBytes; // until the header is read
    mutable bool m_bHeaderPending = false;
    mutable std::shared_ptr<NativeImage> m_pNativeImage;
    mutable Status m_lastResult = Ok;
};

} // namespace Gdiplus
