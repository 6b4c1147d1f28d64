#pragma once

// The native image behind an Image: the encoded bytes (a slice of the shared file buffer,
// never copied, or a JPEG's range of an open file, read for each decode and dropped after it),
// the format and size read from the header, and the pixels, decoded only when drawn or about
// to be drawn, at the size drawn, into the DecodeCache. Its source, format and size never
// change once made, so decoding workers may read them while the image lives.

#include "DeferredBytes.h"
#include "GdiplusTypes.h"
#include "IconDirectory.h"
#include "ImageSniffer.h"
#include "SharedBytes.h"

#include <QImage>
#include <QSize>
#include <QSizeF>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Gdiplus {

class NativeImage {
public:
    // No decoded picture ever holds more pixels than this (64 MiB at 4 bytes a pixel, within
    // Qt's allocation limit): a larger destination draws a picture decoded at this size,
    // scaled up.
    static constexpr std::int64_t kMaxDecodedPixels = std::int64_t{16} << 20;

    // Reads the header: the format from the signature, then the size. Null, with *status set,
    // when the bytes are not a picture this can decode.
    static std::unique_ptr<NativeImage> FromBytes(const SharedBytes& bytes, Status* status);
    // The same from bytes that may still be in a file. A JPEG's header is read from its first
    // kHeaderPrefixBytes (from its first kWideHeaderPrefixBytes, then all of it, only when its
    // header lies further), and its bytes stay in the file: each decode reads them and drops
    // them. Other formats are read whole now and kept, as FromBytes keeps them (their checks
    // need every byte).
    static std::unique_ptr<NativeImage> FromSource(const DeferredBytes& source, Status* status);
    static constexpr std::uint64_t kHeaderPrefixBytes = 16 * 1024;
    static constexpr std::uint64_t kWideHeaderPrefixBytes = 128 * 1024;
    ~NativeImage();
    NativeImage(const NativeImage&) = delete;
    NativeImage& operator=(const NativeImage&) = delete;

    QSize Size() const { return m_size; }
    ImageFormat Format() const { return m_format; }
    std::uint64_t Id() const { return m_id; }

    // The size to decode at for a picture whose whole would cover wholeDeviceSize device
    // pixels: that size rounded up, no larger than the image and within kMaxDecodedPixels.
    QSize DecodeSizeFor(const QSizeF& wholeDeviceSize) const;
    // The pixels at that size: kept ones, else those of the decode underway for that size
    // (DecodeScheduler), else made from a larger kept decode, else decoded here. Null when
    // the pixels cannot be decoded (then never tried again). For the user-interface thread.
    QImage PixelsAt(const QSize& size);
    // For a paint that must not wait: the pixels at that size when kept or made from a larger
    // kept decode (sharp), else the largest smaller kept decode (a stand-in, drawn scaled up),
    // else null pixels. Never decodes.
    struct HeldPixels {
        QImage pixels;
        bool sharp = false;
    };
    HeldPixels HeldPixelsAt(const QSize& size);
    // Decodes at that size, counted as a decode; a failure marks the image undecodable. Safe
    // from any thread: each call has its own reader over the shared, read-only bytes.
    QImage DecodeCounted(const QSize& size);
    bool Undecodable() const { return m_bUndecodable.load(); }
    // The encoded bytes, as the decoders read them: read now when they stay in a file, and
    // empty when that read fails.
    SharedBytes Bytes() const;
    // The whole picture at its stored size and sample depth (a 16-bit grey picture stays 16-bit,
    // unstretched), or null when it does not decode within the allocation limit. For exports
    // that keep the pictures as stored; not counted, not cached.
    QImage DecodeStored() const { return ReadWhole(m_size); }

private:
    NativeImage(const DeferredBytes& source, ImageFormat format, QSize size);
    QImage Decode(const QSize& size) const;
    QImage ReadWhole(const QSize& size) const;

    DeferredBytes m_source;
    ImageFormat m_format;
    QSize m_size;
    bool m_bLibpng = false;               // a PNG Qt's reader gets wrong
    std::vector<IconEntry> m_iconEntries; // an icon's directory: the entry drawn follows the size
    std::uint64_t m_id;
    std::atomic<bool> m_bUndecodable{false};
};

} // namespace Gdiplus
